/*
 * Checks ElapsedTime, which splits the gap between two clock readings into four parts, and
 * ReadField, which lets the user edit a short text at a place on the screen. The time cases call
 * their function directly, most of them through Between. The field cases queue keys on a
 * TestDevice, run ReadField in a flow, and then look at the text, the cells, the cursor and the
 * tones. ReadField leaves its text in the shared EnteredText as well as returning it, so what one
 * run entered is still there when the next begins.
 */
#include "typing_timer/input_timing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/test_device/test_device.h"
#include "tests/support/run_flow.h"

namespace input_timing {
namespace {

using console::TestDevice;
using ::testing::ElementsAre;

struct Reading {
  Word hour, minute, second, hundredths;
};
struct Elapsed {
  Word hours, minutes, seconds, hundredths;
  friend bool operator==(const Elapsed&, const Elapsed&) = default;
};

Elapsed Between(Reading a, Reading b) {
  // The last four arguments are results, written straight into e.
  Elapsed e{};
  ElapsedTime(a.hour, a.minute, a.second, a.hundredths, b.hour, b.minute, b.second, b.hundredths,
              e.hours, e.minutes, e.seconds, e.hundredths);
  return e;
}

TEST(ElapsedTime, SplitsTheDifference) {
  struct Case {
    Reading from, to;
    Elapsed expected;
  };
  // A second reading that is earlier on the clock belongs to the next day: one hundredth back is
  // 8640000 - 1, or 23:59:59.99. In the last case 25 - 50 borrows a second and 10 - 30 - 1 borrows
  // a minute, which gives 4 minutes 39.75.
  const Case cases[] = {
      {{12, 30, 15, 40}, {12, 30, 15, 40}, {0, 0, 0, 0}},
      {{23, 59, 59, 99}, {0, 0, 0, 1}, {0, 0, 0, 2}},     // across midnight
      {{0, 0, 0, 0}, {0, 0, 0, 99}, {0, 0, 0, 99}},
      {{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}},         // D = 100
      {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}},         // D = 6000
      {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}},         // D = 360000
      {{0, 0, 0, 0}, {23, 59, 59, 99}, {23, 59, 59, 99}}, // a day less a hundredth
      {{0, 0, 0, 1}, {0, 0, 0, 0}, {23, 59, 59, 99}},     // earlier on the clock: next day
      {{10, 0, 0, 0}, {9, 59, 59, 99}, {23, 59, 59, 99}},
      {{9, 15, 30, 50}, {11, 20, 10, 25}, {2, 4, 39, 75}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Between(c.from, c.to), c.expected)
        << c.from.hour << ":" << c.from.minute << ":" << c.from.second << "." << c.from.hundredths
        << " to " << c.to.hour << ":" << c.to.minute << ":" << c.to.second << "." << c.to.hundredths;
  }
}

TEST(ElapsedTime, AnyTwoReadingsGiveTheDifferenceModuloADay) {
  // The seed is fixed, and a braced list evaluates its draws from left to right, so a failing pair
  // turns up again on the next run.
  std::mt19937 random(852);
  auto draw = [&](int n) { return static_cast<Word>(random() % static_cast<unsigned>(n)); };
  for (int i = 0; i < 2000; ++i) {
    const Reading a{draw(24), draw(60), draw(60), draw(100)};
    const Reading b{draw(24), draw(60), draw(60), draw(100)};
    const long t1 = a.hour * 360000L + a.minute * 6000L + a.second * 100L + a.hundredths;
    const long t2 = b.hour * 360000L + b.minute * 6000L + b.second * 100L + b.hundredths;
    // The remainder of a negative number is negative in C++, so a day is added before the second
    // %: -1 becomes 8639999.
    const long d = ((t2 - t1) % 8640000 + 8640000) % 8640000;
    const Elapsed expected{static_cast<Word>(d / 360000), static_cast<Word>(d / 6000 % 60),
                           static_cast<Word>(d / 100 % 60), static_cast<Word>(d % 100)};
    ASSERT_EQ(Between(a, b), expected);
  }
}

TEST(ElapsedTime, ResultsMayBeTheLaterReadingsOwnVariables) {
  Word h1 = 23, m1 = 59, s1 = 0, c1 = 0;
  Word h2 = 0, m2 = 1, s2 = 30, c2 = 5;
  // The later reading and the results are the same variables, so ElapsedTime must be done with the
  // reading before it stores anything. From 23:59:00.00 to 0:01:30.05 is 2 minutes 30.05 seconds.
  ElapsedTime(h1, m1, s1, c1, h2, m2, s2, c2, h2, m2, s2, c2);
  EXPECT_EQ(h2, 0);
  EXPECT_EQ(m2, 2);
  EXPECT_EQ(s2, 30);
  EXPECT_EQ(c2, 5);
}

// Runs ReadField(4, 4, maxLength) on the given keys.
struct FieldRun {
  TestDevice device;
  ShortText returned;
  int exitCode = 0;
  int tones() const { return static_cast<int>(device.Tones().size()); }
};

// The caller owns the run, so the device can still be examined once the flow is over. Each run
// needs a fresh FieldRun, or earlier keys and tones would mix with the new ones.
void RunField(FieldRun& run, const std::vector<console::Byte>& keys, Byte maxLength = 10) {
  for (console::Byte key : keys) run.device.TypeCode(key);
  run.exitCode = RunFlow(run.device, [&] { run.returned = ReadField(4, 4, maxLength); });
}

struct FieldCase {
  const char* name;
  std::vector<console::Byte> keys;
  Byte maxLength;
  std::string text;
  // Column 4 plus the length of the text; ten characters leave the cursor in 14, one past the
  // field.
  int cursorColumn;
  // Counts the accepted keys, among them each backspace that erased something: ten digits, one
  // backspace and z make 12, while the refused x is silent.
  int clicks;
};

TEST(ReadField, KeysAndWhatTheyLeave) {
  // ReadField drops the 0 of a two-code key but takes the 72 after it as H, unlike WaitForEnter,
  // which drops both.
  const FieldCase cases[] = {
      {"typed text", {'a', 'b', 'c', 13}, 10, "abc", 7, 3},
      {"Enter at once", {13}, 10, "", 4, 0},
      {"past the limit is ignored", {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 'x', 'y', 13},
       10, "1234567890", 14, 10},
      {"backspace then a new one past the limit",
       {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 'x', 8, 'z', 13}, 10, "123456789z", 14, 12},
      {"backspace takes back", {'a', 'b', 8, 'c', 13}, 10, "ac", 6, 4},
      {"backspace on an empty field does nothing", {8, 8, 'a', 13}, 10, "a", 5, 1},
      {"31, 127 and the upper half are characters", {31, 127, 128, 255, 13}, 10,
       "\x1f\x7f\x80\xff", 8, 4},
      {"Up arrow gives 0, ignored, then H", {0, 72, 13}, 10, "H", 5, 1},
      {"Tab, Escape and other control keys are ignored", {9, 27, 1, 26, 30, 10, 'q', 13}, 10, "q",
       5, 1},
      {"length 0 takes nothing", {'a', 8, 'b', 13}, 0, "", 4, 0},
  };
  for (const FieldCase& c : cases) {
    FieldRun run;
    RunField(run, c.keys, c.maxLength);
    EXPECT_EQ(run.exitCode, 0) << c.name;
    EXPECT_EQ(EnteredText.String(), c.text) << c.name;
    EXPECT_EQ(run.returned.String(), c.text) << c.name;
    // RowText leaves off the blanks at the end of a row, so an empty field gives an empty string,
    // not three blanks.
    EXPECT_EQ(run.device.RowText(4), c.text.empty() ? "" : "   " + c.text) << c.name;
    EXPECT_EQ(run.device.Shown().CursorColumn(), c.cursorColumn) << c.name;
    EXPECT_EQ(run.device.Shown().CursorRow(), 4) << c.name;
    EXPECT_EQ(run.tones(), c.clicks) << c.name;
  }
}

TEST(ReadField, DrawsTheFieldInTheCurrentColours) {
  TestDevice device;
  device.TypeCode(13);
  RunFlow(device, [] {
    console::SetBackground(1);
    console::SetForeground(14);
    ReadField(4, 4, 10);
  });
  for (int column = 3; column <= 14; ++column) {
    const bool inField = column >= 4 && column <= 13;
    // The field is painted over its full ten columns, 4 to 13, although nothing is typed. Columns
    // 3 and 14 are the neighbours that must keep the start attribute.
    EXPECT_EQ(device.Shown().At(column, 4).attribute, inField ? 0x1E : 0x07) << column;
  }
}

TEST(ReadField, EachAcceptedKeyClicksBeforeTheNextKeyIsRead) {
  FieldRun run;
  RunField(run, {'a', 8, 13});
  // Each click plays to its end before the next key is taken, and Enter makes none.
  EXPECT_THAT(run.device.Log(), ElementsAre("key 97", "tone 40", "pause 40", "silence", "key 8",
                                            "tone 40", "pause 40", "silence", "key 13"));
  for (const auto& tone : run.device.Tones()) {
    EXPECT_EQ(tone.hz, 40);
    EXPECT_EQ(tone.stop - tone.start, std::chrono::milliseconds(40));
  }
}

TEST(ReadField, BackspaceBlanksTheCellLeftAndStaysOnIt) {
  FieldRun run;
  RunField(run, {'a', 'b', 8, 13});
  EXPECT_EQ(run.device.RowText(4), "   a");
  EXPECT_EQ(run.device.Shown().At(5, 4), (console::Cell{' ', console::kStartAttribute}));
  EXPECT_EQ(run.device.Shown().CursorColumn(), 5);  // Enter leaves the cursor where it is
  EXPECT_EQ(run.device.Shown().CursorRow(), 4);
}

TEST(ReadField, EmptiesTheTextWhenItStarts) {
  // Enter alone adds nothing, so without the emptying "old" would still be there afterwards.
  EnteredText = ShortText("old");
  FieldRun run;
  RunField(run, {13});
  EXPECT_EQ(EnteredText.Length(), 0);
}

}  // namespace
}  // namespace input_timing
