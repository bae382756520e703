// What a real terminal does to a running program, on the real programs in a
// pseudo-terminal seen through libvterm: signals that end them, also while
// the terminal takes no output, suspend and continue, resize storms, a window
// smaller than the grid. Every case ends
// with the process gone and the terminal's modes as they were before the
// start.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/screen.h"
#include "tests/e2e/effects_demo_run.h"
#include "tests/e2e/terminal_checks.h"
#include "tests/e2e/typing_timer_run.h"
#include "tests/support/pty_driver.h"

namespace {

using Millis = std::chrono::milliseconds;
using console::Screen;
using effects_demo_e2e::ExpectedScreens;
using effects_demo_e2e::ScriptScreens;
using effects_demo_e2e::Shows;
using e2e_checks::AutoWrapOn;
using e2e_checks::ExpectEndedWhileHeld;
using e2e_checks::HeldInWrite;
using e2e_checks::kGone;
using e2e_checks::ModesAsBefore;
using e2e_checks::SignalName;
using typing_timer_e2e::FieldScreen;
using typing_timer_e2e::TypingTimer;

constexpr Millis kTimeout{20000};

// The texts that show the slide and the rise of effects_demo have begun.
constexpr std::string_view kSlideText = "Napis wiezdzajacy";
constexpr std::string_view kRiseText = "Napis wjezdzajacy od dolu";
// The caption effects_demo fades in before its 2-second pause, and where.
constexpr std::string_view kPauseCaption = "Pojawiam sie i znikam";
constexpr int kPauseCaptionColumn = 14;
constexpr int kPauseCaptionRow = 14;
constexpr console::Byte kWhiteOnBlack = 0x0F;

// What a shell writes while the program is stopped: the screen cleared to
// the terminal's default colours, a job report, the command that continues it.
std::string ShellWhileStopped(std::string_view job) {
  const std::string name(job);
  return "\x1b[0m\x1b[2J\x1b[H[1]+  Stopped                 " + name + "\r\n$ fg\r\n" + name +
         "\r\n";
}

// The text a shell writes once the program has stopped or died is drawn in
// the colours then in force: they must be the terminal's own, or the shell's
// text could come out black on black (effects_demo's last colours). Writes
// into the emulator.
::testing::AssertionResult ShellTextInDefaultColours(PtyProgram& program) {
  // Moving the cursor leaves the colours in force as they are.
  program.FeedScreen("\x1b[25;1HX");
  const std::optional<console::Byte> attribute = program.Screen().AttributeAt(1, 25);
  if (!attribute) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the shell's text is drawn in the program's attribute " << static_cast<int>(*attribute);
}

// While the program is stopped, the shell has the terminal as it was before
// the start; then the shell draws over the grid, as a real one would.
void ExpectTheShellHasTheTerminal(PtyProgram& program, std::string_view job) {
  EXPECT_TRUE(ModesAsBefore(program)) << "while stopped";
  EXPECT_TRUE(program.Screen().CursorVisible()) << "while stopped";
  EXPECT_TRUE(ShellTextInDefaultColours(program)) << "while stopped";
  program.FeedScreen(ShellWhileStopped(job));
}

// Waits until the program has written something after the first `size`
// bytes of its output.
::testing::AssertionResult WritesMoreThan(PtyProgram& program, std::size_t size) {
  if (program.WaitFor([&](const VtermScreen&) { return program.Output().size() > size; },
                      kTimeout)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no output after " << size << " bytes";
}

struct Size {
  int columns;
  int rows;
};

// What an earlier, larger window held, as many terminals show it again in the
// cells a window gains when it grows (libvterm fills them with its current
// colours, which may well be those of the grid's blanks): with these in the
// new cells, any cell the program does not repaint differs.
std::string Leftovers(Size from, Size to) {
  constexpr std::string_view kSaveCursor = "\0337";     // DECSC: the place and the colours
  constexpr std::string_view kRestoreCursor = "\0338";  // DECRC
  constexpr std::string_view kMagentaOnBrown = "\x1b[0;35;43m";
  std::string bytes = std::string(kSaveCursor) + std::string(kMagentaOnBrown);
  for (int row = 1; row <= to.rows; ++row) {
    const int first = row > from.rows ? 1 : from.columns + 1;
    if (first > to.columns) continue;
    bytes += "\x1b[" + std::to_string(row) + ";" + std::to_string(first) + "H";
    bytes += std::string(static_cast<std::size_t>(to.columns - first + 1), '#');
  }
  return bytes + std::string(kRestoreCursor);
}

void ResizeWithLeftovers(PtyProgram& program, Size size) {
  const Size from{program.Screen().Columns(), program.Screen().Rows()};
  program.Resize(size.columns, size.rows);
  program.FeedScreen(Leftovers(from, size));
}

// A moment at which an ending signal comes, and the screen the program
// leaves then, when it is known.
struct Moment {
  const char* name;
  const char* path;
  std::function<::testing::AssertionResult(PtyProgram&)> reach;
  std::optional<Screen> left;
};

// effects_demo at its first prompt, and Enter typed there.
::testing::AssertionResult TypeFirstEnter(PtyProgram& program, const ExpectedScreens& script) {
  if (auto prompt = Shows(program, script.firstPrompt); !prompt) return prompt;
  if (program.Send("\r")) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "Enter not sent";
}

::testing::AssertionResult AfterFirstEnterShows(PtyProgram& program, const ExpectedScreens& script,
                                                std::string_view text) {
  if (auto typed = TypeFirstEnter(program, script); !typed) return typed;
  if (program.WaitForText(text, kTimeout)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" never shown";
}

std::vector<Moment> Moments(const ExpectedScreens& script) {
  const auto afterFirstEnter = [&script](std::string_view text) {
    return [&script, text](PtyProgram& program) {
      return AfterFirstEnterShows(program, script, text);
    };
  };
  return {
      {"typing_timer waiting at its field", TYPING_TIMER_PATH,
       [](PtyProgram& program) { return Shows(program, FieldScreen("")); }, FieldScreen("")},
      {"effects_demo waiting at its first prompt", EFFECTS_DEMO_PATH,
       [&script](PtyProgram& program) { return Shows(program, script.firstPrompt); },
       script.firstPrompt},
      {"effects_demo during the slide", EFFECTS_DEMO_PATH, afterFirstEnter(kSlideText),
       std::nullopt},
      {"effects_demo during the rise", EFFECTS_DEMO_PATH, afterFirstEnter(kRiseText), std::nullopt},
  };
}

TEST(FaultsE2e, EndingSignalsRestoreTheTerminalAndEndTheProgramWithinASecond) {
  const ExpectedScreens script = ScriptScreens();
  Millis slowest{0};
  for (const Moment& moment : Moments(script)) {
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
      SCOPED_TRACE(std::string(moment.name) + ", " + SignalName(signal));
      PtyProgram program(moment.path, {});
      ASSERT_TRUE(moment.reach(program));
      const auto sent = std::chrono::steady_clock::now();
      program.Signal(signal);
      const std::optional<int> exitCode = program.WaitExit(kGone);
      ASSERT_TRUE(exitCode.has_value()) << "still there a second after the signal";
      slowest = std::max(
          slowest, std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - sent));
      EXPECT_EQ(program.DeathSignal(), signal) << "exit " << *exitCode;
      EXPECT_TRUE(ModesAsBefore(program));
      EXPECT_TRUE(program.Screen().CursorVisible());
      // The program's screen stays in the terminal.
      if (moment.left) {
        EXPECT_EQ(program.Screen().DifferencesFrom(*moment.left), "");
      }
      EXPECT_TRUE(ShellTextInDefaultColours(program));
      EXPECT_TRUE(AutoWrapOn(program));
    }
  }
  RecordProperty("slowest_end_after_signal_ms", static_cast<int>(slowest.count()));
}

// A terminal whose output is stopped (Ctrl+S, Scroll Lock) holds the program
// in a write it cannot finish; an ending signal must still end it, and the
// dying program must not wait for that output before it gives the modes back.
TEST(FaultsE2e, EndingSignalsEndAProgramWhoseOutputTheTerminalDoesNotTake) {
  const ExpectedScreens script = ScriptScreens();
  struct Case {
    const char* name;
    const char* path;
    std::function<::testing::AssertionResult(PtyProgram&)> stopOutput;
  };
  const std::vector<Case> cases = {
      {"typing_timer echoing a key typed after the stop", TYPING_TIMER_PATH,
       [](PtyProgram& program) {
         if (auto shown = Shows(program, FieldScreen("")); !shown) return shown;
         program.StopOutput();
         if (program.Send("a")) return ::testing::AssertionSuccess();
         return ::testing::AssertionFailure() << "key not sent";
       }},
      {"effects_demo drawing the slide", EFFECTS_DEMO_PATH,
       [&script](PtyProgram& program) {
         auto slide = AfterFirstEnterShows(program, script, kSlideText);
         program.StopOutput();
         return slide;
       }},
  };
  for (const Case& c : cases) {
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
      SCOPED_TRACE(std::string(c.name) + ", " + SignalName(signal));
      PtyProgram program(c.path, {});
      ASSERT_TRUE(c.stopOutput(program));
      ASSERT_TRUE(HeldInWrite(program));
      ExpectEndedWhileHeld(program, signal);
    }
  }
}

// Ctrl+Z is read while the program pauses, not only where it waits for a
// key; while stopped, the shell has the terminal with its own colours, and
// the continued script goes on to its end.
TEST(FaultsE2e, CtrlZInEffectsDemosPauseStopsItAtOnce) {
  constexpr Millis kPromptly{500};
  const ExpectedScreens script = ScriptScreens();
  PtyProgram program(EFFECTS_DEMO_PATH, {.jobControl = true});
  const auto captionWhite = [](const VtermScreen& screen) {
    return screen.RowText(kPauseCaptionRow).find(kPauseCaption) != std::string::npos &&
           screen.AttributeAt(kPauseCaptionColumn, kPauseCaptionRow) == kWhiteOnBlack;
  };
  ASSERT_TRUE(TypeFirstEnter(program, script));
  ASSERT_TRUE(program.WaitFor(captionWhite, kTimeout)) << "the caption never white";
  ASSERT_TRUE(program.Send("\x1a"));
  const bool promptly = program.WaitStopped(kPromptly);
  EXPECT_TRUE(promptly) << "not stopped within half a second";
  // Stopped late, it still owes the shell the same terminal.
  if (!promptly) {
    ASSERT_TRUE(program.WaitStopped(kTimeout));
  }
  ExpectTheShellHasTheTerminal(program, "effects_demo");
  program.Signal(SIGCONT);
  ASSERT_TRUE(Shows(program, script.finalPrompt)) << "after the continue";
  ASSERT_TRUE(program.Send("\r"));
  ASSERT_EQ(program.WaitExit(kTimeout), 0);
  EXPECT_EQ(program.Screen().DifferencesFrom(script.end), "");
  EXPECT_TRUE(ModesAsBefore(program));
}

// Bytes typed that hold a Ctrl+Z; empty for a SIGTSTP sent from outside.
constexpr std::string_view kSigtstp = "";

TEST(FaultsE2e, SuspendGivesTheTerminalBackAndContinueRepaintsTheWholeGrid) {
  struct Case {
    const char* name;
    std::string before;  // typed and echoed before the first stop
    std::vector<std::string_view> stops;
    std::string field;  // what the field holds after each continue
    std::string after;  // typed after the last continue, then Enter
  };
  const std::vector<Case> cases = {
      {"Ctrl+Z", "ab", {"\x1a"}, "ab", "cd"},
      {"SIGTSTP from outside", "ab", {kSigtstp}, "ab", "cd"},
      {"Ctrl+Z, then SIGTSTP after the continue", "ab", {"\x1a", kSigtstp}, "ab", "cd"},
      {"Ctrl+Z amid typed keys: those before and after it kept in order",
       "a",
       {"bc\x1a"
        "de"},
       "abcde",
       "f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypingTimer timer({.jobControl = true});
    PtyProgram& program = timer.Program();
    ASSERT_TRUE(timer.ShowsField(""));
    ASSERT_TRUE(program.Send(c.before));
    ASSERT_TRUE(timer.ShowsField(c.before));
    for (const std::string_view stop : c.stops) {
      if (stop == kSigtstp) {
        program.Signal(SIGTSTP);
      } else {
        ASSERT_TRUE(program.Send(stop));
      }
      ASSERT_TRUE(program.WaitStopped(kTimeout));
      ExpectTheShellHasTheTerminal(program, "typing_timer");
      program.Signal(SIGCONT);
      ASSERT_TRUE(timer.ShowsField(c.field)) << "after the continue";
      EXPECT_TRUE(typing_timer_e2e::RawInput(program.ModesNow())) << "after the continue";
    }
    ASSERT_TRUE(program.Send(c.after + "\r"));
    typing_timer_e2e::ExpectNormalEnd(timer, c.field + c.after,
                                      static_cast<int>(c.field.size() + c.after.size()));
  }
}

// Between 60x20 and 120x40, each unlike the one before it, both sides of
// 80x25 on each axis; the last is 80x25.
constexpr std::array<Size, 8> kStormSizes = {{
    {60, 20},
    {120, 40},
    {79, 25},
    {120, 20},
    {80, 24},
    {60, 40},
    {81, 26},
    {80, 25},
}};
constexpr int kResizesPerAnimation = 20;

// Resizes the window `count` times, waiting each time for the program to
// write (a repaint or a frame), so that each resize comes at another moment.
void Storm(PtyProgram& program, int first, int count) {
  for (int i = first; i < first + count; ++i) {
    const Size size = kStormSizes[static_cast<std::size_t>(i) % kStormSizes.size()];
    const std::size_t written = program.Output().size();
    ResizeWithLeftovers(program, size);
    ASSERT_TRUE(WritesMoreThan(program, written)) << "resize " << i + 1;
  }
}

TEST(FaultsE2e, ResizeStormDuringTheSlideAndTheRise) {
  const ExpectedScreens script = ScriptScreens();
  PtyProgram program(EFFECTS_DEMO_PATH, {});
  ASSERT_TRUE(Shows(program, script.firstPrompt));
  ASSERT_TRUE(program.Send("\r"));
  ASSERT_TRUE(program.WaitForText(kSlideText, kTimeout));
  Storm(program, 0, kResizesPerAnimation);
  ASSERT_TRUE(program.WaitForText(kRiseText, kTimeout));
  Storm(program, kResizesPerAnimation, kResizesPerAnimation);
  ASSERT_EQ(program.Screen().Columns(), console::kColumns);
  ASSERT_EQ(program.Screen().Rows(), console::kRows);

  ASSERT_TRUE(Shows(program, script.finalPrompt));
  ASSERT_TRUE(program.Send("\r"));
  ASSERT_EQ(program.WaitExit(kTimeout), 0);
  EXPECT_EQ(program.Screen().DifferencesFrom(script.end), "");
  EXPECT_TRUE(ModesAsBefore(program));
}

TEST(FaultsE2e, TypingTimerStartedInASmallWindowRepaintsTheWholeGridWhenItGrows) {
  // Down to a window that does not hold the field's row, and a single cell.
  const std::vector<Size> sizes = {{50, 15}, {30, 3}, {1, 1}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    TypingTimer timer({.columns = size.columns, .rows = size.rows});
    PtyProgram& program = timer.Program();
    // Only what fits, moved to show the cursor in the field: a cell drawn
    // outside would land in the last column or row and differ there.
    ASSERT_TRUE(timer.ShowsField(
        "", ViewShowing(size.columns, size.rows, typing_timer_e2e::kFieldColumn,
                        typing_timer_e2e::kFieldRow)));
    // The program now waits for a key: nothing but the resize repaints.
    ResizeWithLeftovers(program, {console::kColumns, console::kRows});
    ASSERT_TRUE(timer.ShowsField(""));
    ASSERT_TRUE(program.Send("abc\r"));
    typing_timer_e2e::ExpectNormalEnd(timer, "abc", 3);
  }
}

TEST(FaultsE2e, EffectsDemoStartedInASmallWindowRepaintsTheWholeGridWhenItGrows) {
  const ExpectedScreens script = ScriptScreens();
  PtyProgram program(EFFECTS_DEMO_PATH, {.columns = 50, .rows = 15});
  ASSERT_TRUE(Shows(program, script.firstPrompt));
  ResizeWithLeftovers(program, {console::kColumns, console::kRows});
  ASSERT_TRUE(Shows(program, script.firstPrompt));
  ASSERT_TRUE(program.Send("\r"));
  ASSERT_TRUE(Shows(program, script.finalPrompt));
  ASSERT_TRUE(program.Send("\r"));
  ASSERT_EQ(program.WaitExit(kTimeout), 0);
  EXPECT_EQ(program.Screen().DifferencesFrom(script.end), "");
  EXPECT_TRUE(ModesAsBefore(program));
}

}  // namespace
