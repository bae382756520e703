// The real effects_demo in a pseudo-terminal, seen through a terminal
// emulator: with Enter pressed at both prompts, every cell (character and
// colour) and the cursor must be what the script leaves when it runs on the
// test device.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "console/screen.h"
#include "tests/e2e/effects_demo_run.h"
#include "tests/support/pty_driver.h"

namespace {

using namespace effects_demo_e2e;
using Millis = std::chrono::milliseconds;

// Rows below the grid keep the terminal's default blank cells.
::testing::AssertionResult RowsBelowTheGridUntouched(const VtermScreen& screen) {
  for (int row = console::kRows + 1; row <= screen.Rows(); ++row) {
    for (int column = 1; column <= screen.Columns(); ++column) {
      if (screen.CharAt(column, row) != U' ' || screen.AttributeAt(column, row).has_value()) {
        return ::testing::AssertionFailure()
               << "cell (" << column << "," << row << ") was drawn on";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(EffectsDemoE2e, PlaysTheScriptAndLeavesItsScreen) {
  struct Case {
    int columns;
    int rows;
  };
  const Case cases[] = {{80, 25}, {100, 30}};
  const ExpectedScreens expected = ScriptScreens();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    PtyProgram program(EFFECTS_DEMO_PATH, {c.columns, c.rows});
    ASSERT_TRUE(Shows(program, expected.firstPrompt));
    ASSERT_TRUE(program.Send("\r"));
    const auto firstEnter = std::chrono::steady_clock::now();
    const std::size_t bytesBefore = program.Output().size();
    ASSERT_TRUE(Shows(program, expected.finalPrompt));
    const auto script =
        std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - firstEnter);
    // Figures for the log: wall time against the 3250 ms of pauses up to
    // the white final prompt, and bytes written meanwhile.
    const std::string size = std::to_string(c.columns) + "x" + std::to_string(c.rows);
    RecordProperty("script_ms_" + size, static_cast<int>(script.count()));
    RecordProperty("script_bytes_" + size, static_cast<int>(program.Output().size() - bytesBefore));
    ASSERT_TRUE(program.Send("\r"));

    const std::optional<int> exitCode = program.WaitExit(kTimeout);
    ASSERT_TRUE(exitCode.has_value());
    EXPECT_EQ(*exitCode, 0);
    EXPECT_EQ(program.Screen().DifferencesFrom(expected.end), "");
    EXPECT_FALSE(program.Screen().CursorVisible());
    EXPECT_TRUE(RowsBelowTheGridUntouched(program.Screen()));
    EXPECT_EQ(ModeDifferences(program.ModesBefore(), program.ModesNow()), "");
  }
}

}  // namespace
