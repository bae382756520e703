// The real typing_timer in a pseudo-terminal, seen through a terminal
// emulator: every cell (character and colour) and the cursor are compared
// with the screen the program must leave, and the terminal's modes with
// those it had before the start.

#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp852.h"
#include "console/screen.h"
#include "tests/support/pty_driver.h"

namespace {

using console::Byte;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

constexpr Millis kTimeout{10000};
constexpr std::string_view kPrompt = "Wpisz cos i wcisnij ENTER (maksymalnie 10 liter)";
constexpr int kFieldColumn = 4;
constexpr int kFieldRow = 4;
constexpr int kFieldLength = 10;
constexpr int kResultRow = 9;
constexpr int kClickMs = 40;

// What the second result line says.
struct Elapsed {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
  int TotalHundredths() const { return ((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths; }
};

void Write(console::Screen& screen, std::string_view bytes) {
  for (const char c : bytes) screen.Write(static_cast<Byte>(c));
}

std::string ResultLine(const Elapsed& e) {
  return "Zajelo Ci to: " + std::to_string(e.hours) + " godzin, " + std::to_string(e.minutes) +
         " minut, " + std::to_string(e.seconds) + " sekund, " + std::to_string(e.hundredths) +
         " setnych sekund";
}

// The screen while the field is read: the prompt, the field holding the
// codes `field`, the cursor after them.
console::Screen FieldScreen(std::string_view field) {
  console::Screen screen;
  screen.Clear();
  Write(screen, kPrompt);
  screen.NewLine();
  screen.MoveCursor(kFieldColumn, kFieldRow);
  Write(screen, std::string(kFieldLength, ' '));
  screen.MoveCursor(kFieldColumn, kFieldRow);
  Write(screen, field);
  return screen;
}

console::Screen FinalScreen(std::string_view field, const Elapsed& elapsed) {
  console::Screen screen = FieldScreen(field);
  screen.MoveCursor(4, 8);
  Write(screen, "Napisales: ");
  Write(screen, field);
  screen.NewLine();
  screen.MoveCursor(4, kResultRow);
  Write(screen, ResultLine(elapsed));
  screen.NewLine();
  return screen;
}

// After a break: "^C" and a line end where the cursor was.
console::Screen BreakScreen(std::string_view field) {
  console::Screen screen = FieldScreen(field);
  Write(screen, "^C");
  screen.NewLine();
  return screen;
}

std::optional<Elapsed> ParseResult(const VtermScreen& screen) {
  static const std::regex kLine(
      "   Zajelo Ci to: (\\d+) godzin, (\\d+) minut, (\\d+) sekund, (\\d+) setnych sekund");
  const std::string row = screen.RowText(kResultRow);
  std::smatch match;
  if (!std::regex_match(row, match, kLine)) return std::nullopt;
  return Elapsed{std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3]),
                 std::stoi(match[4])};
}

// A running typing_timer and the clock time it was started at.
class TypingTimer {
 public:
  explicit TypingTimer(PtyProgram::Options options = {})
      : started_(Clock::now()), program_(TYPING_TIMER_PATH, std::move(options)) {}

  PtyProgram& Program() { return program_; }

  // Waits until the emulator shows `expected` (the part of it inside the
  // window) and says what still differs if it never does.
  ::testing::AssertionResult Shows(const console::Screen& expected) {
    if (program_.WaitFor(
            [&](const VtermScreen& screen) { return screen.DifferencesFrom(expected).empty(); },
            kTimeout)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << program_.Screen().DifferencesFrom(expected);
  }

  ::testing::AssertionResult ShowsField(std::string_view field) {
    return Shows(FieldScreen(field));
  }

  // The program ended by itself with `exitCode` and gave the terminal back
  // its modes.
  ::testing::AssertionResult EndedWith(int exitCode) {
    const std::optional<int> code = program_.WaitExit(kTimeout);
    if (code != exitCode) {
      return ::testing::AssertionFailure()
             << "exit " << (code ? std::to_string(*code) : "none within the timeout") << ", want "
             << exitCode;
    }
    const std::string modes = ModeDifferences(program_.ModesBefore(), program_.ModesNow());
    if (!modes.empty()) return ::testing::AssertionFailure() << "terminal modes: " << modes;
    return ::testing::AssertionSuccess();
  }

  // The result line, checked against what the run can have taken: at least
  // the clicks, at most the wall time since the start.
  ::testing::AssertionResult ResultWithin(int clicks, Elapsed& elapsed) {
    const std::optional<Elapsed> shown = ParseResult(program_.Screen());
    if (!shown) {
      return ::testing::AssertionFailure()
             << "row 9 is \"" << program_.Screen().RowText(kResultRow) << "\"";
    }
    elapsed = *shown;
    const auto wall = std::chrono::duration_cast<Millis>(Clock::now() - started_);
    // A reading of hundredths can lose one hundredth at each end.
    const int least = clicks * kClickMs / 10 - 1;
    const int most = static_cast<int>(wall.count() / 10) + 1;
    if (elapsed.TotalHundredths() < least || elapsed.TotalHundredths() > most ||
        elapsed.minutes > 59 || elapsed.seconds > 59 || elapsed.hundredths > 99) {
      return ::testing::AssertionFailure() << ResultLine(elapsed) << ": want between " << least
                                           << " and " << most << " hundredths";
    }
    return ::testing::AssertionSuccess();
  }

 private:
  Clock::time_point started_;
  PtyProgram program_;
};

bool RawInput(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (modes.c_iflag & (ICRNL | IXON)) == 0;
}

// Checks the end of a run that typed `field` (with `clicks` clicks) and
// pressed Enter: the whole final screen, the exit code and the modes.
void ExpectNormalEnd(TypingTimer& timer, std::string_view field, int clicks) {
  ASSERT_TRUE(timer.EndedWith(0));
  Elapsed elapsed;
  ASSERT_TRUE(timer.ResultWithin(clicks, elapsed));
  const console::Screen expected = FinalScreen(field, elapsed);
  EXPECT_EQ(expected.CursorColumn(), 1);
  EXPECT_EQ(expected.CursorRow(), 10);
  EXPECT_EQ(timer.Program().Screen().DifferencesFrom(expected), "");
}

struct KeyCase {
  const char* name;
  std::string keys;
  // The codes the field then holds, and the characters the terminal must
  // show for them.
  std::string field;
  std::u32string shown;
  int clicks = -1;  // one per character of the field unless given
  std::string enter = "\r";
};

const std::vector<KeyCase>& KeyCases() {
  static const std::vector<KeyCase> cases = {
      {"plain letters", "abc", "abc", U"abc"},
      {"xterm Up (CSI A) is 0, 72", "\x1b[A", "H", U"H"},
      {"application-mode Up and Down (SS3)", "\x1bOA\x1bOB", "HP", U"HP"},
      {"Linux console F1 (CSI [ A) is 0, 59", "\x1b[[A", ";", U";"},
      {"rxvt Shift+Home (CSI 7 $) is 0, 71", "\x1b[7$x", "Gx", U"Gx"},
      {"kitty and xterm Ctrl+Left (CSI 1;5D) is 0, 115", "\x1b[1;5D", "s", U"s"},
      {"kitty Shift+F3 (CSI 13;2~) is 0, 86", "\x1b[13;2~", "V", U"V"},
      {"tmux Home (CSI 1~) is 0, 71", "\x1b[1~", "G", U"G"},
      {"Konsole Shift+F1 (SS3 2P) is 0, 84", "\x1bO2P", "T", U"T"},
      {"F12 is 0, 134, shown as its code page 852 glyph", "\x1b[24~", "\x86", U"\u0107"},
      {"Alt+S (ESC s) is 0, 31, shown as the PC glyph of 31", "\x1bs", "\x1f", U"\u25BC"},
      {"Backspace as DEL",
       "abc\x7f"
       "d",
       "abd", U"abd", 5},
      {"Backspace as BS",
       "abc\x08"
       "d",
       "abd", U"abd", 5},
      {"Backspace on an empty field does nothing",
       "\x7f\x08"
       "a",
       "a", U"a"},
      {"UTF-8 Polish letters come back as typed", "\xc4\x85\xc5\x82\xc5\xbc", "\xa5\x88\xbe",
       U"\u0105\u0142\u017C"},
      {"capital Polish letters", "\xc5\x81\xc3\x93\xc5\xbb", "\x9d\xe0\xbd", U"\u0141\u00D3\u017B"},
      {"only 10 characters are kept", "abcdefghijklmno", "abcdefghij", U"abcdefghij"},
      {"past the limit, Backspace then a new character", "abcdefghijkl\x7fz", "abcdefghiz",
       U"abcdefghiz", 12},
      {"keys without a character code are ignored",
       "\x1b[B\t\x1b"
       "a",
       "P", U"P"},
      {"bracketed-paste markers are dropped", "a\x1b[200~bc\x1b[201~", "abc", U"abc"},
      {"invalid UTF-8 and characters outside the code page are dropped",
       "a\xff\xe2\x82\xac"
       "b",
       "ab", U"ab"},
      {"tmux keypad Enter (LF) is Enter", "ab", "ab", U"ab", -1, "\n"},
      {"application keypad Enter (SS3 M) is Enter", "ab", "ab", U"ab", -1, "\x1bOM"},
  };
  return cases;
}

TEST(TypingTimerE2e, KeysInTheEncodingsOfSeveralTerminals) {
  for (const KeyCase& c : KeyCases()) {
    SCOPED_TRACE(c.name);
    TypingTimer timer;
    PtyProgram& program = timer.Program();
    ASSERT_TRUE(timer.ShowsField(""));
    EXPECT_TRUE(RawInput(program.ModesNow()));
    ASSERT_TRUE(program.Send(c.keys));
    ASSERT_TRUE(timer.ShowsField(c.field));
    for (size_t i = 0; i < c.shown.size(); ++i) {
      EXPECT_EQ(program.Screen().CharAt(kFieldColumn + static_cast<int>(i), kFieldRow), c.shown[i])
          << "field cell " << i + 1;
    }
    ASSERT_TRUE(program.Send(c.enter));
    ExpectNormalEnd(timer, c.field, c.clicks >= 0 ? c.clicks : static_cast<int>(c.field.size()));
  }
}

TEST(TypingTimerE2e, EnterTypedBeforeThePromptAppears) {
  TypingTimer timer;
  // Typed while the terminal is still in the shell's cooked mode, which
  // echoes them and turns CR into LF; the program must keep them.
  ASSERT_TRUE(timer.Program().Send("ab\r"));
  ExpectNormalEnd(timer, "ab", 2);
}

TEST(TypingTimerE2e, EnterAsTheFirstKey) {
  TypingTimer timer;
  ASSERT_TRUE(timer.ShowsField(""));
  ASSERT_TRUE(timer.Program().Send("\r"));
  ExpectNormalEnd(timer, "", 0);
  EXPECT_EQ(timer.Program().Screen().RowText(8), "   Napisales:");
}

TEST(TypingTimerE2e, BreakEndsWith255AfterCaretC) {
  struct Case {
    const char* name;
    std::string before;  // typed and echoed before the break
    std::string breakKeys;
    bool fromSignal = false;
  };
  const std::vector<Case> cases = {
      {"Ctrl+C as the first key", "", "\x03"},
      {"Ctrl+C after two letters", "ab", "\x03"},
      {"keys after Ctrl+C are discarded", "ab", "\x03xyz\r"},
      {"SIGINT from outside", "ab", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypingTimer timer;
    PtyProgram& program = timer.Program();
    ASSERT_TRUE(timer.ShowsField(""));
    ASSERT_TRUE(program.Send(c.before));
    ASSERT_TRUE(timer.ShowsField(c.before));
    if (c.fromSignal) program.Signal(SIGINT);
    ASSERT_TRUE(program.Send(c.breakKeys));
    ASSERT_TRUE(timer.EndedWith(255));
    EXPECT_EQ(program.Screen().DifferencesFrom(BreakScreen(c.before)), "");
  }
}

TEST(TypingTimerE2e, WideTerminalShowsTheGridAtTheTopLeftAndNothingElse) {
  constexpr int kColumns = 100;
  constexpr int kRows = 30;
  TypingTimer timer({.columns = kColumns, .rows = kRows});
  ASSERT_TRUE(timer.ShowsField(""));
  ASSERT_TRUE(timer.Program().Send("wide"));
  ASSERT_TRUE(timer.ShowsField("wide"));
  ASSERT_TRUE(timer.Program().Send("\r"));
  ExpectNormalEnd(timer, "wide", 4);
  const VtermScreen& screen = timer.Program().Screen();
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      if (column <= console::kColumns && row <= console::kRows) continue;
      EXPECT_EQ(screen.CharAt(column, row), U' ') << "(" << column << "," << row << ")";
    }
  }
}

TEST(TypingTimerE2e, SmallTerminalShowsWhatFitsAndTheWholeGridWhenItGrows) {
  TypingTimer timer({.columns = 60, .rows = 20});
  ASSERT_TRUE(timer.ShowsField(""));
  ASSERT_TRUE(timer.Program().Send("abc"));
  ASSERT_TRUE(timer.ShowsField("abc"));
  timer.Program().Resize(console::kColumns, console::kRows);
  // The rows and columns the window gained hold the terminal's default
  // colours until the program repaints them from its grid.
  ASSERT_TRUE(timer.ShowsField("abc"));
  ASSERT_TRUE(timer.Program().Send("d\r"));
  ExpectNormalEnd(timer, "abcd", 4);
}

TEST(TypingTimerE2e, SmallTerminalClipsTheResultLines) {
  constexpr int kColumns = 60;
  TypingTimer timer({.columns = kColumns, .rows = 20});
  ASSERT_TRUE(timer.ShowsField(""));
  ASSERT_TRUE(timer.Program().Send("abcdefghij\r"));
  ASSERT_TRUE(timer.EndedWith(0));
  // The result line is longer than 60 columns; the cut comes after its
  // numbers, so they can still be read.
  const VtermScreen& screen = timer.Program().Screen();
  static const std::regex kClipped(
      "   Zajelo Ci to: (\\d+) godzin, (\\d+) minut, (\\d+) sekund, (\\d+) setn.*");
  const std::string row = screen.RowText(kResultRow);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(row, match, kClipped)) << row;
  const Elapsed elapsed{std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3]),
                        std::stoi(match[4])};
  // Every cell inside the window as the grid has it: nothing from beyond
  // column 60 has landed in the last column.
  EXPECT_EQ(screen.DifferencesFrom(FinalScreen("abcdefghij", elapsed)), "");
  EXPECT_EQ(row, ("   " + ResultLine(elapsed)).substr(0, kColumns));
}

}  // namespace
