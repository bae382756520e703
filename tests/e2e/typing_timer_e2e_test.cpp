// The real typing_timer in a pseudo-terminal, seen through a terminal
// emulator: every cell (character and colour) and the cursor are compared
// with the screen the program must leave, and the terminal's modes with
// those it had before the start.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "tests/e2e/typing_timer_run.h"
#include "tests/support/pty_driver.h"

namespace {

using namespace typing_timer_e2e;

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
      {"st Delete (CSI P) and Insert (CSI 4 h) are 0, 83 and 0, 82", "\x1b[P\x1b[4h", "SR", U"SR"},
      {"st Ctrl+End (CSI J) is 0, 117", "\x1b[J", "u", U"u"},
      {"st Ctrl+Delete (CSI M, nothing after it) is 0, 147", "\x1b[M", "\x93", U"\u00F4"},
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
    ASSERT_TRUE(timer.EndedWith(console::kBreakExitCode));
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
  // The whole grid shows again once the window holds it. libvterm fills the
  // cells it gains with blanks that look like the grid's own, so the fault
  // cases check the repaint itself with those cells pre-filled.
  ASSERT_TRUE(timer.ShowsField("abc"));
  ASSERT_TRUE(timer.Program().Send("d\r"));
  ExpectNormalEnd(timer, "abcd", 4);
}

TEST(TypingTimerE2e, SmallTerminalClipsTheResultLines) {
  TypingTimer timer({.columns = 60, .rows = 20});
  ASSERT_TRUE(timer.ShowsField(""));
  ASSERT_TRUE(timer.Program().Send("abcdefghij\r"));
  // The result line is longer than 60 columns: every cell inside the window
  // as the grid has it, so nothing from beyond column 60 has landed in the
  // last column.
  ExpectNormalEnd(timer, "abcdefghij", 10);
}

}  // namespace
