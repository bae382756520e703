// typing_timer in a pseudo-terminal: the screens it must show, and one run
// with the checks that every end-to-end case makes.

#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "tests/support/pty_driver.h"

namespace typing_timer_e2e {

inline constexpr std::chrono::milliseconds kTimeout{10000};
inline constexpr int kFieldColumn = 4;
inline constexpr int kFieldRow = 4;
inline constexpr int kResultRow = 9;

// What the second result line says.
struct Elapsed {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
  int TotalHundredths() const { return ((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths; }
};

// "Zajelo Ci to: ..." with these numbers.
std::string ResultLine(const Elapsed& elapsed);
// The numbers of the result line on the terminal's row `row` (row 9 of the
// grid), also when the row is cut off after them by a narrow window.
std::optional<Elapsed> ParseResult(const VtermScreen& screen, int row = kResultRow);

// The screen while the field is read: the prompt, the field holding the
// codes `field`, the cursor after them.
console::Screen FieldScreen(std::string_view field);
// The screen at the end, the cursor on row 10, column 1.
console::Screen FinalScreen(std::string_view field, const Elapsed& elapsed);
// The screen after a break: "^C" and a line end where the cursor was.
console::Screen BreakScreen(std::string_view field);

// No line editing, echo or signal keys: what the program needs to read
// every key itself.
bool RawInput(const termios& modes);

// A running typing_timer and the time it was started at.
class TypingTimer {
 public:
  explicit TypingTimer(PtyProgram::Options options = {});

  PtyProgram& Program() { return program_; }

  // Waits until the emulator shows `expected` (the part of it inside the
  // window); says what still differs if it never does.
  ::testing::AssertionResult Shows(const console::Screen& expected, VtermScreen::View view = {});
  ::testing::AssertionResult ShowsField(std::string_view field, VtermScreen::View view = {}) {
    return Shows(FieldScreen(field), view);
  }
  // The program ended by itself with `exitCode` and gave the terminal back
  // the modes it had before the start.
  ::testing::AssertionResult EndedWith(int exitCode);
  // The result line, checked against what the run can have taken: at least
  // `clicks` clicks, at most the wall time since the start.
  ::testing::AssertionResult ResultWithin(int clicks, Elapsed& elapsed);

 private:
  std::chrono::steady_clock::time_point started_;
  PtyProgram program_;
};

// The end of a run that typed `field`, with `clicks` clicks, and pressed
// Enter: exit 0, modes, and every cell of the final screen and the cursor.
void ExpectNormalEnd(TypingTimer& timer, std::string_view field, int clicks);

}  // namespace typing_timer_e2e
