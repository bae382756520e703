/*
 * Plays scheduled key codes into a simulated device, runs the typing timer on it to its end, then
 * checks the screen rows, the cursor and the exit code. Key times are simulated milliseconds, so a
 * case of over an hour needs no real waiting. The keys and the start time go in before the run,
 * because the checks only look at what it left behind.
 */
#include "typing_timer/typing_timer.h"

#include <gtest/gtest.h>

#include "console/test_device/test_device.h"
#include "tests/support/run_flow.h"

namespace typing_timer {
namespace {

using console::TestDevice;
using Millis = std::chrono::milliseconds;

constexpr const char* kPrompt = "Wpisz cos i wcisnij ENTER (maksymalnie 10 liter)";

// One run: the clock at its start, the keys, and the two result rows wanted. Each key list ends
// with 13, Enter, which ends the typing.
struct TimerCase {
  const char* name;
  console::TimeOfDay start;
  std::vector<std::pair<int, console::Byte>> keys;  // arrival in ms, code
  std::string row8;
  std::string row9;
};

TEST(TypingTimer, FinalScreen) {
  // Row 9 holds the time until Enter is handled: 3723450 ms is 1 h, 2 min, 3 s and 45 hundredths.
  // In the clicks case all keys wait at 0 ms, yet two letters make 8 hundredths, 40 ms each; Enter
  // alone adds none.
  const TimerCase cases[] = {
      {"abc in 2.35 s", {10, 0, 0, 0}, {{300, 'a'}, {800, 'b'}, {1200, 'c'}, {2350, 13}},
       "   Napisales: abc",
       "   Zajelo Ci to: 0 godzin, 0 minut, 2 sekund, 35 setnych sekund"},
      {"Enter first", {10, 0, 0, 0}, {{1500, 13}}, "   Napisales:",
       "   Zajelo Ci to: 0 godzin, 0 minut, 1 sekund, 50 setnych sekund"},
      {"Enter typed ahead", {10, 0, 0, 0}, {{0, 13}}, "   Napisales:",
       "   Zajelo Ci to: 0 godzin, 0 minut, 0 sekund, 0 setnych sekund"},
      {"across midnight", {23, 59, 58, 50}, {{100, 'x'}, {3000, 13}}, "   Napisales: x",
       "   Zajelo Ci to: 0 godzin, 0 minut, 3 sekund, 0 setnych sekund"},
      {"over an hour", {8, 0, 0, 0}, {{3723450, 13}}, "   Napisales:",
       "   Zajelo Ci to: 1 godzin, 2 minut, 3 sekund, 45 setnych sekund"},
      {"clicks are part of the time", {8, 0, 0, 0}, {{0, 'a'}, {0, 'b'}, {0, 13}},
       "   Napisales: ab",
       "   Zajelo Ci to: 0 godzin, 0 minut, 0 sekund, 8 setnych sekund"},
  };
  for (const TimerCase& c : cases) {
    TestDevice device;
    device.SetStartTime(c.start);
    for (const auto& [at, code] : c.keys) device.TypeCodeAt(Millis(at), code);
    EXPECT_EQ(RunFlow(device, typing_timer::Run), 0) << c.name;
    EXPECT_EQ(device.RowText(1), kPrompt) << c.name;
    EXPECT_EQ(device.RowText(8), c.row8) << c.name;
    EXPECT_EQ(device.RowText(9), c.row9) << c.name;
    EXPECT_EQ(device.Shown().CursorColumn(), 1) << c.name;
    EXPECT_EQ(device.Shown().CursorRow(), 10) << c.name;
    // Row 4 is left out because it still holds the typed field.
    for (int row : {2, 3, 5, 6, 7, 10}) EXPECT_EQ(device.RowText(row), "") << c.name << row;
  }
}

TEST(TypingTimer, TheFieldShowsWhatIsTypedOnRowFour) {
  TestDevice device;
  device.Type("Zolw\r");
  RunFlow(device, typing_timer::Run);
  EXPECT_EQ(device.RowText(4), "   Zolw");
  for (int column = 1; column <= console::kColumns; ++column) {
    EXPECT_EQ(device.Shown().At(column, 4).attribute, console::kStartAttribute);
  }
}

TEST(TypingTimer, BreakWhileTypingEndsWith255) {
  TestDevice device;
  device.TypeCodeAt(Millis(100), 'a');
  device.BreakAt(Millis(500));
  // Due after the break at 500 ms, so a row 4 without b shows that typing had stopped.
  device.TypeCodeAt(Millis(900), 'b');
  EXPECT_EQ(RunFlow(device, typing_timer::Run), 255);
  EXPECT_EQ(device.RowText(4), "   a^C");
  EXPECT_EQ(device.Shown().CursorRow(), 5);
  EXPECT_EQ(device.RowText(8), "");
}

}  // namespace
}  // namespace typing_timer
