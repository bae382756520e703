// The screens both programs must show, for every suite that looks at them:
// the pseudo-terminal tests, the real terminals, the Linux console and the
// browser. typing_timer's screens are drawn here from what it writes;
// effects_demo's are taken from a run of its script on the test device.
// Keys are PC codes, as the programs read them.

#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

namespace expected_screens {

// The break request among typed keys: Ctrl+C.
inline constexpr console::Byte kBreakKey = 3;

// typing_timer's field and its second result line, the elapsed time.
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
// The numbers of the result line from grid row 9 as a window `columns` wide
// shows it from column 1, trailing blanks or none, also when the window cuts
// the line off after them.
std::optional<Elapsed> ParseResultRow(std::string_view shown, int columns);

// The field that typing `keys` leaves: characters up to ten, Backspace takes
// the last back; it ends at Enter or the break.
std::string FieldAfter(std::string_view keys);

// The screen while the field is read: the prompt, the field holding the
// codes `field`, the cursor after them.
console::Screen FieldScreen(std::string_view field);
// The screen at the end, the cursor on row 10, column 1.
console::Screen FinalScreen(std::string_view field, const Elapsed& elapsed);
// The screen after a break: "^C" and a line end where the cursor was.
console::Screen BreakScreen(std::string_view field);

// The screens of one run of effects_demo's script with `keys` typed ahead
// (Enter at both prompts by default). A Ctrl+C among them is the break,
// taken once the keys before it are read; when the keys run out without
// one, the input has ended.
struct Script {
  console::Screen firstPrompt;
  console::Screen finalPrompt;
  console::Screen end;
  int exitCode = 0;
  std::chrono::milliseconds pauses{0};  // all the pauses of the run
  std::vector<console::Screen> frames;  // every screen shown, in order
};
Script ScriptScreens(std::string_view keys = "\r\r");

// The last screen of `program` ("typing_timer" or "effects_demo") after
// `keys`, and its exit code. typing_timer's elapsed time is only known from
// what a run showed: `shown`, nothing when it showed none, which leaves no
// expectation unless a break came first.
struct End {
  console::Screen screen;
  int exitCode = 0;
};
std::optional<End> EndAfterKeys(std::string_view program, std::string_view keys,
                                const std::optional<Elapsed>& shown);

}  // namespace expected_screens
