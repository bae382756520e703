// Both programs in windows other than 80x25. A smaller window shows the part
// of the grid around the cursor whenever the program waits for a key or ends;
// a larger one shows nothing but the grid; what the window showed before the
// start is kept in the scrollback; and the shell's prompt after the end
// covers nothing the program left visible.

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "tests/e2e/effects_demo_run.h"
#include "tests/e2e/typing_timer_run.h"
#include "tests/support/pty_driver.h"
#include "tests/support/vterm_screen.h"

namespace {

using console::Screen;
using typing_timer_e2e::TypingTimer;

constexpr auto kTimeout = effects_demo_e2e::kTimeout;

struct Size {
  int columns;
  int rows;
};
constexpr std::string_view kShellPrompt = "$ prompt";

// Text on every cell of a window, in colours of its own: what a shell left.
std::string Scribble(int columns, int rows) {
  std::string bytes = "\x1b[0;35;43m";
  for (int row = 1; row <= rows; ++row) {
    bytes += "\x1b[" + std::to_string(row) + ";1H";
    for (int column = 1; column <= columns; ++column) {
      bytes += static_cast<char>('a' + (row * 7 + column) % 26);
    }
  }
  return bytes + "\x1b[0m\x1b[1;1H";
}

std::vector<std::u32string> Cells(const VtermScreen& screen) {
  std::vector<std::u32string> rows;
  for (int row = 1; row <= screen.Rows(); ++row) {
    std::u32string text;
    for (int column = 1; column <= screen.Columns(); ++column) text += screen.CharAt(column, row);
    rows.push_back(std::move(text));
  }
  return rows;
}

// The shell writes its prompt where the program left the terminal's cursor:
// it must land on blanks, and nothing else on the screen changes.
::testing::AssertionResult ShellPromptCoversNothing(PtyProgram& program) {
  const std::vector<std::u32string> before = Cells(program.Screen());
  const int column = program.Screen().CursorColumn();
  const int row = program.Screen().CursorRow();
  program.FeedScreen(kShellPrompt);
  const std::vector<std::u32string> after = Cells(program.Screen());
  for (std::size_t r = 0; r < before.size(); ++r) {
    for (std::size_t c = 0; c < before[r].size(); ++c) {
      const bool underPrompt =
          static_cast<int>(r) + 1 == row && static_cast<int>(c) + 1 >= column &&
          static_cast<int>(c) + 1 < column + static_cast<int>(kShellPrompt.size());
      if (before[r][c] == after[r][c] || (underPrompt && before[r][c] == U' ')) continue;
      return ::testing::AssertionFailure() << "the prompt at (" << column << "," << row
                                           << ") covered (" << c + 1 << "," << r + 1 << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// Every cell beside and below the grid blank in the terminal's own colours.
::testing::AssertionResult BlankAroundTheGrid(const VtermScreen& screen) {
  for (int row = 1; row <= screen.Rows(); ++row) {
    for (int column = 1; column <= screen.Columns(); ++column) {
      if (column <= console::kColumns && row <= console::kRows) continue;
      if (!screen.BlankInDefaultColours(column, row)) {
        return ::testing::AssertionFailure() << "(" << column << "," << row << ") is not blank";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

Screen WithTyped(Screen screen, std::string_view typed) {
  for (char c : typed) screen.Write(static_cast<console::Byte>(c));
  return screen;
}

GridView ViewShowingCursor(const VtermScreen& window, const Screen& screen) {
  return ViewShowing(window.Columns(), window.Rows(), screen.CursorColumn(), screen.CursorRow());
}

// The default window of xterm and most desktop terminals, and a tmux pane
// under its status line: the final prompt is on row 25.
TEST(WindowSizesE2e, EffectsDemoIn80x24ShowsItsFinalPromptAndTheShellGoesOnBelow) {
  const effects_demo_e2e::ExpectedScreens script = effects_demo_e2e::ScriptScreens();
  PtyProgram program(EFFECTS_DEMO_PATH, {.columns = 80, .rows = 24});
  ASSERT_TRUE(effects_demo_e2e::Shows(program, script.firstPrompt,
                                      ViewShowingCursor(program.Screen(), script.firstPrompt)));
  ASSERT_TRUE(program.Send("\r"));
  const GridView finalView = ViewShowingCursor(program.Screen(), script.finalPrompt);
  ASSERT_EQ(finalView.top, 1);
  ASSERT_TRUE(effects_demo_e2e::Shows(program, script.finalPrompt, finalView));
  ASSERT_TRUE(program.Send("xy"));
  ASSERT_TRUE(effects_demo_e2e::Shows(program, WithTyped(script.finalPrompt, "xy"), finalView));
  ASSERT_TRUE(program.Send("\r"));
  ASSERT_EQ(program.WaitExit(kTimeout), 0);
  // The last Enter scrolled the grid; the window still shows rows 2-25.
  const Screen end = effects_demo_e2e::ScriptScreens("\rxy\r").end;
  EXPECT_EQ(program.Screen().DifferencesFrom(end, finalView), "");
  EXPECT_EQ(ModeDifferences(program.ModesBefore(), program.ModesNow()), "");
  EXPECT_TRUE(ShellPromptCoversNothing(program));
}

// Every height below the grid's: the result lines show at the end, as far
// as the window holds them above the cursor's row, the cursor is shown, and
// the shell's prompt covers none of it.
TEST(WindowSizesE2e, TypingTimerShowsItsResultInEveryWindowHeight) {
  constexpr std::string_view kTyped = "ab";
  for (int rows = 1; rows <= 24; ++rows) {
    SCOPED_TRACE("80x" + std::to_string(rows));
    TypingTimer timer({.columns = 80, .rows = rows});
    PtyProgram& program = timer.Program();
    ASSERT_TRUE(timer.ShowsField(
        "", ViewShowing(80, rows, typing_timer_e2e::kFieldColumn, typing_timer_e2e::kFieldRow)));
    ASSERT_TRUE(program.Send(std::string(kTyped) + "\r"));
    ASSERT_TRUE(timer.EndedWith(0));

    const VtermScreen& screen = program.Screen();
    const GridView view = ViewShowing(80, rows, 1, 10);  // the cursor's row at the end
    typing_timer_e2e::Elapsed elapsed;
    const int resultRow = typing_timer_e2e::kResultRow - view.top;
    if (resultRow >= 1) {
      const auto shown = typing_timer_e2e::ParseResult(screen, resultRow);
      ASSERT_TRUE(shown.has_value()) << "row " << resultRow << ": " << screen.RowText(resultRow);
      elapsed = *shown;
    }
    if (8 - view.top >= 1) {
      EXPECT_EQ(screen.RowText(8 - view.top), "   Napisales: ab");
    }
    EXPECT_EQ(screen.DifferencesFrom(typing_timer_e2e::FinalScreen(kTyped, elapsed), view), "");
    EXPECT_TRUE(screen.CursorVisible());
    EXPECT_EQ(screen.CursorColumn(), 1);
    EXPECT_EQ(screen.CursorRow(), 10 - view.top);
    EXPECT_TRUE(ShellPromptCoversNothing(program));
  }
}

// A window larger than the grid, full of a shell's text before the start:
// that text goes to the scrollback in order, and the window shows the grid
// and blanks in the terminal's own colours, to the end.
TEST(WindowSizesE2e, ALargerWindowKeepsNoStaleTextAndTheScrollbackKeepsIt) {
  struct Case {
    const char* name;
    const char* path;
    Screen firstWait;  // at the first key wait
    std::string keys;  // to the end
  };
  const Case cases[] = {
      {"typing_timer", TYPING_TIMER_PATH, typing_timer_e2e::FieldScreen(""), "abc\r"},
      {"effects_demo", EFFECTS_DEMO_PATH, effects_demo_e2e::ScriptScreens().firstPrompt, "\r\r"}};
  constexpr int kColumns = 100;
  constexpr int kRows = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyProgram program(c.path, {.columns = kColumns, .rows = kRows});
    // Before any of the program's output is read: the emulator shows this first.
    program.FeedScreen(Scribble(kColumns, kRows));
    std::vector<std::string> before;
    for (int row = 1; row <= kRows; ++row) before.push_back(program.Screen().RowText(row));
    ASSERT_TRUE(effects_demo_e2e::Shows(program, c.firstWait));
    EXPECT_TRUE(BlankAroundTheGrid(program.Screen())) << "at the first key wait";
    ASSERT_GE(program.Screen().Scrollback().size(), before.size());
    const std::vector<std::string> pushed(program.Screen().Scrollback().begin(),
                                          program.Screen().Scrollback().begin() + kRows);
    EXPECT_EQ(pushed, before);
    ASSERT_TRUE(program.Send(c.keys));
    ASSERT_EQ(program.WaitExit(kTimeout), 0);
    EXPECT_TRUE(BlankAroundTheGrid(program.Screen())) << "at the end";
    EXPECT_TRUE(ShellPromptCoversNothing(program));
  }
}

// Growing while the program waits: the cells gained (here filled with
// leftovers, as some terminals leave them) are blanked, the grid redrawn.
TEST(WindowSizesE2e, GrowingBlanksTheCellsGainedAndKeepsTheGrid) {
  const Size sizes[] = {{100, 30}, {81, 26}, {120, 25}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    TypingTimer timer;
    PtyProgram& program = timer.Program();
    ASSERT_TRUE(timer.ShowsField(""));
    ASSERT_TRUE(program.Send("abc"));
    ASSERT_TRUE(timer.ShowsField("abc"));
    program.Resize(size.columns, size.rows);
    program.FeedScreen(Scribble(size.columns, size.rows));
    ASSERT_TRUE(program.WaitFor(
        [](const VtermScreen& screen) { return BlankAroundTheGrid(screen); }, kTimeout))
        << BlankAroundTheGrid(program.Screen()).message();
    ASSERT_TRUE(timer.ShowsField("abc"));
    ASSERT_TRUE(program.Send("\r"));
    typing_timer_e2e::ExpectNormalEnd(timer, "abc", 3);
    EXPECT_TRUE(BlankAroundTheGrid(program.Screen()));
  }
}

// Whatever another program wrote over the whole window is blanked around
// the grid again when the program takes the window back: after Ctrl+Z, a
// command and `fg`, and after two resizes that end at the size it had (the
// program may see only the last one).
TEST(WindowSizesE2e, TakingTheWindowBackBlanksAroundTheGrid) {
  enum class Way { kSuspendAndContinue, kResizePair };
  struct Case {
    const char* name;
    Way way;
  };
  const Case cases[] = {{"Ctrl+Z, a command, fg", Way::kSuspendAndContinue},
                        {"two resizes back to the same size", Way::kResizePair}};
  const Size sizes[] = {{100, 30}, {90, 27}};
  for (const Case& c : cases) {
    for (const Size& size : sizes) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(size.columns) + "x" +
                   std::to_string(size.rows));
      TypingTimer timer({.columns = size.columns, .rows = size.rows, .jobControl = true});
      PtyProgram& program = timer.Program();
      ASSERT_TRUE(program.Send("ab"));
      ASSERT_TRUE(timer.ShowsField("ab"));
      if (c.way == Way::kSuspendAndContinue) {
        ASSERT_TRUE(program.Send("\x1a"));
        ASSERT_TRUE(program.WaitStopped(kTimeout));
        program.FeedScreen(Scribble(size.columns, size.rows) + "$ fg\r\n");
        program.Signal(SIGCONT);
      } else {
        program.Resize(60, 20);
        program.Resize(size.columns, size.rows);
        program.FeedScreen(Scribble(size.columns, size.rows));
      }
      if (!program.WaitFor([](const VtermScreen& screen) { return BlankAroundTheGrid(screen); },
                           kTimeout)) {
        ADD_FAILURE() << BlankAroundTheGrid(program.Screen()).message();
        continue;
      }
      ASSERT_TRUE(timer.ShowsField("ab"));
      ASSERT_TRUE(program.Send("c\r"));
      typing_timer_e2e::ExpectNormalEnd(timer, "abc", 3);
      EXPECT_TRUE(BlankAroundTheGrid(program.Screen()));
    }
  }
}

}  // namespace
