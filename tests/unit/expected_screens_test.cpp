// The expected-screens library against the programs' flows on the test
// device: the field it derives from the keys and the screens it draws must
// be the program's, or every suite would judge by a wrong picture.

#include "tests/support/expected_screens.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/test_device/test_device.h"
#include "tests/support/screen_check.h"
#include "typing_timer/typing_timer.h"

namespace expected_screens {
namespace {

// typing_timer on the test device after `keys`, a Ctrl+C among them the
// break once the keys before it are read.
console::TestDevice RunTypingTimer(std::string_view keys) {
  console::TestDevice device;
  const std::size_t ctrlC = keys.find(static_cast<char>(kBreakKey));
  // Without a break key ctrlC is npos, and substr then takes the whole string.
  device.Type(keys.substr(0, ctrlC));
  // An hour is far longer than the queued keys and their clicks take, so the break finds the
  // program waiting for the next key.
  if (ctrlC != std::string_view::npos) device.BreakAt(std::chrono::hours(1));
  device.SetStartTime({10, 0, 0, 0});
  console::RunProgram(device, typing_timer::Run);
  return device;
}

TEST(ExpectedScreens, TypingTimerEndAfterKeysIsTheProgramsEnd) {
  const struct {
    const char* name;
    // One string below is split after \x1b because a hex escape swallows the hex digits that
    // follow it, and b is one. In the case at ten letters, \b frees one place, x takes it and y is
    // ignored, leaving abcdefghix.
    std::string keys;
  } cases[] = {
      {"letters and Enter", "abc\r"},
      {"Backspace takes the last one back", "abc\bd\r"},
      {"Backspace on an empty field does nothing", "\b\bab\r"},
      {"no more than ten letters", "abcdefghijkl\r"},
      {"Backspace at ten, then one more", "abcdefghij\bxy\r"},
      {"control codes are no characters", "a\x01\x1b" "b\r"},
      {"the upper half is characters", "\xa5\x86\r"},
      {"keys after Enter are not read", "ab\rcd"},
      {"the break", "ab\x03"},
      {"the break after Backspace", "abc\b\x03"},
  };
  for (const auto& c : cases) {
    const console::TestDevice device = RunTypingTimer(c.keys);
    // The keys do not tell how long the typing took, so the time is read back from the row the
    // program drew. The rest of the screen and the exit code must follow from the keys alone.
    const std::optional<Elapsed> shown = ParseResultRow(device.RowText(kResultRow), 80);
    const std::optional<End> end = EndAfterKeys("typing_timer", c.keys, shown);
    ASSERT_TRUE(end.has_value()) << c.name;
    EXPECT_EQ(screen_check::Differences(end->screen, device.Shown()), "") << c.name;
    EXPECT_EQ(end->exitCode, device.ExitCode()) << c.name;
  }
}

TEST(ExpectedScreens, TypingTimerWithoutAShownTimeHasNoEndButAfterABreak) {
  // After Enter the last screen contains the elapsed time, so it cannot be drawn without one;
  // after a break no time is needed.
  EXPECT_FALSE(EndAfterKeys("typing_timer", "ab\r", std::nullopt).has_value());
  EXPECT_TRUE(EndAfterKeys("typing_timer", "ab\x03", std::nullopt).has_value());
}

TEST(ExpectedScreens, ResultRowReadAlsoWhenAWindowCutsItAfterTheNumbers) {
  // In hundredths this is 360000 + 12000 + 300 + 45 = 372345, the total the cases expect.
  const Elapsed elapsed{1, 2, 3, 45};
  const std::string row = "   " + ResultLine(elapsed);
  const struct {
    const char* name;
    std::string shown;
    // The window's width decides whether a short row is acceptable: 50 characters in 50 columns
    // were cut by the edge, but the same 50 in 80 columns are a wrong row. The 45 stands in
    // columns 47 and 48, so a cut at 46 loses it.
    int columns;
    std::optional<int> hundredths;
  } cases[] = {
      {"the whole line", row, 80, 372345},
      {"the whole line and the blanks after it", row + std::string(16, ' '), 80, 372345},
      {"cut after the numbers", row.substr(0, 50), 50, 372345},
      {"cut before the last number", row.substr(0, 46), 46, std::nullopt},
      {"cut shorter than the window", row.substr(0, 50), 80, std::nullopt},
      {"a letter wrong", "   Zajelo Ci to: 1 godzin, 2 minut, 3 sekund, 45 setnych sekunD", 80,
       std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<Elapsed> read = ParseResultRow(c.shown, c.columns);
    ASSERT_EQ(read.has_value(), c.hundredths.has_value()) << c.name;
    if (read) {
      EXPECT_EQ(read->TotalHundredths(), *c.hundredths) << c.name;
    }
  }
}

}  // namespace
}  // namespace expected_screens
