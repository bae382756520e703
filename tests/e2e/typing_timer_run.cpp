#include "tests/e2e/typing_timer_run.h"

#include <array>
#include <charconv>

namespace typing_timer_e2e {

namespace {

using console::Byte;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

constexpr std::string_view kPrompt = "Wpisz cos i wcisnij ENTER (maksymalnie 10 liter)";
constexpr int kFieldLength = 10;
constexpr int kClickMs = 40;

void Write(console::Screen& screen, std::string_view bytes) {
  for (const char c : bytes) screen.Write(static_cast<Byte>(c));
}

}  // namespace

std::string ResultLine(const Elapsed& e) {
  return "Zajelo Ci to: " + std::to_string(e.hours) + " godzin, " + std::to_string(e.minutes) +
         " minut, " + std::to_string(e.seconds) + " sekund, " + std::to_string(e.hundredths) +
         " setnych sekund";
}

std::optional<Elapsed> ParseResult(const VtermScreen& screen, int shownRow) {
  const std::string row = screen.RowText(shownRow);
  std::string_view rest = row;
  // The words before each number, then the number.
  constexpr std::array<std::string_view, 4> kBefore = {"   Zajelo Ci to: ", " godzin, ", " minut, ",
                                                       " sekund, "};
  std::array<int, 4> numbers{};
  for (size_t i = 0; i < kBefore.size(); ++i) {
    if (!rest.starts_with(kBefore[i])) return std::nullopt;
    rest.remove_prefix(kBefore[i].size());
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), numbers[i]);
    if (error != std::errc() || end == rest.data()) return std::nullopt;
    rest.remove_prefix(static_cast<size_t>(end - rest.data()));
  }
  const Elapsed elapsed{numbers[0], numbers[1], numbers[2], numbers[3]};
  // The whole line, or as much of it as the window holds.
  const std::string line = "   " + ResultLine(elapsed);
  if (row != line.substr(0, static_cast<size_t>(screen.Columns()))) return std::nullopt;
  return elapsed;
}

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

console::Screen BreakScreen(std::string_view field) {
  console::Screen screen = FieldScreen(field);
  Write(screen, "^C");
  screen.NewLine();
  return screen;
}

bool RawInput(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (modes.c_iflag & (ICRNL | IXON)) == 0;
}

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
  elapsed = *shown;
  const auto wall = std::chrono::duration_cast<Millis>(Clock::now() - started_);
  // A reading in hundredths can lose one at each end.
  const int least = clicks * kClickMs / 10 - 1;
  const int most = static_cast<int>(wall.count() / 10) + 1;
  const int total = elapsed.TotalHundredths();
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
  const console::Screen expected = FinalScreen(field, elapsed);
  ASSERT_EQ(expected.CursorColumn(), 1);
  ASSERT_EQ(expected.CursorRow(), 10);
  EXPECT_EQ(timer.Program().Screen().DifferencesFrom(expected), "");
}

}  // namespace typing_timer_e2e
