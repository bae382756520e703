// typing_timer in a pseudo-terminal: one run with the checks that every
// end-to-end case makes, against the screens it must show.

#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "tests/support/expected_screens.h"
#include "tests/support/pty_driver.h"

namespace typing_timer_e2e {

inline constexpr std::chrono::milliseconds kTimeout{10000};

// The screens and the result line, as every suite expects them.
using expected_screens::BreakScreen;
using expected_screens::Elapsed;
using expected_screens::FieldScreen;
using expected_screens::FinalScreen;
using expected_screens::kFieldColumn;
using expected_screens::kFieldRow;
using expected_screens::kResultRow;
using expected_screens::ResultLine;

// The numbers of the result line on the terminal's row `row` (row 9 of the
// grid), also when the row is cut off after them by a narrow window.
std::optional<Elapsed> ParseResult(const VtermScreen& screen, int row = kResultRow);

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
