/*
 * Runs one typing_timer in a pseudo-terminal and turns waits and comparisons into gtest results.
 * Shows polls the emulated screen until it matches, while EndedWith waits for the exit.
 * ResultWithin reads the screen as it stands, without waiting, so ExpectNormalEnd calls EndedWith
 * first and then builds the final screen from the time it read.
 */
#include "tests/e2e/typing_timer_run.h"

namespace typing_timer_e2e {

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

constexpr int kClickMs = 40;

}  // namespace

std::optional<Elapsed> ParseResult(const VtermScreen& screen, int shownRow) {
  return expected_screens::ParseResultRow(screen.RowText(shownRow), screen.Columns());
}

bool RawInput(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (modes.c_iflag & (ICRNL | IXON)) == 0;
}

// started_ is declared before program_, so the clock is read before the program is constructed and
// the wall time covers the whole run.
TypingTimer::TypingTimer(PtyProgram::Options options)
    : started_(Clock::now()), program_(TYPING_TIMER_PATH, std::move(options)) {}

::testing::AssertionResult TypingTimer::Shows(const console::Screen& expected,
                                              VtermScreen::View view) {
  const auto matches = [&](const VtermScreen& screen) {
    return screen.DifferencesFrom(expected, view).empty();
  };
  if (program_.WaitFor(matches, kTimeout)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << program_.Screen().DifferencesFrom(expected, view);
}

::testing::AssertionResult TypingTimer::EndedWith(int exitCode) {
  const std::optional<int> code = program_.WaitExit(kTimeout);
  // An empty optional equals no int, so a timeout fails here too.
  if (code != exitCode) {
    return ::testing::AssertionFailure()
           << "exit " << (code ? std::to_string(*code) : "none within the timeout") << ", want "
           << exitCode;
  }
  const std::string modes = ModeDifferences(program_.ModesBefore(), program_.ModesNow());
  if (!modes.empty()) return ::testing::AssertionFailure() << "terminal modes: " << modes;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult TypingTimer::ResultWithin(int clicks, Elapsed& elapsed) {
  const std::optional<Elapsed> shown = ParseResult(program_.Screen());
  if (!shown) {
    return ::testing::AssertionFailure()
           << "row 9 is \"" << program_.Screen().RowText(kResultRow) << "\"";
  }
  // Set even if the range check below fails; left untouched when no result could be parsed.
  elapsed = *shown;
  const auto wall = std::chrono::duration_cast<Millis>(Clock::now() - started_);
  // A reading in hundredths can lose one at each end.
  const int least = clicks * kClickMs / 10 - 1;
  // For 3 clicks and 1239 ms of wall time, the total must lie within 11 and 124.
  const int most = static_cast<int>(wall.count() / 10) + 1;
  const int total = elapsed.TotalHundredths();
  // The total alone would accept a field such as 75 seconds.
  if (total < least || total > most || elapsed.minutes > 59 || elapsed.seconds > 59 ||
      elapsed.hundredths > 99) {
    return ::testing::AssertionFailure()
           << ResultLine(elapsed) << ": want between " << least << " and " << most << " hundredths";
  }
  return ::testing::AssertionSuccess();
}

void ExpectNormalEnd(TypingTimer& timer, std::string_view field, int clicks) {
  ASSERT_TRUE(timer.EndedWith(0));
  Elapsed elapsed;
  ASSERT_TRUE(timer.ResultWithin(clicks, elapsed));
  // Uses the time just read, so the comparison below cannot catch a wrong time; ResultWithin does
  // that.
  const console::Screen expected = FinalScreen(field, elapsed);
  ASSERT_EQ(expected.CursorColumn(), 1);
  ASSERT_EQ(expected.CursorRow(), 10);
  EXPECT_EQ(timer.Program().Screen().DifferencesFrom(expected), "");
}

}  // namespace typing_timer_e2e
