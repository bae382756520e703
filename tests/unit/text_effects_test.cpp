#include "effects_demo/text_effects.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "console/test_device/test_device.h"
#include "effects_demo/cursor_shape.h"
#include "tests/support/run_flow.h"
#include "tests/support/screen_check.h"

namespace text_effects {
namespace {

using console::Screen;
using console::TestDevice;
using screen_check::AttributesFrom;
using screen_check::CellsFrom;
using Millis = std::chrono::milliseconds;

constexpr std::string_view kNotice = "Tekst nie miesci sie w wyznaczonym polu";
constexpr Byte kNoticeAttribute = 0x74;  // red on light gray
constexpr Byte kBlankAttribute = console::kStartAttribute;
constexpr Byte kColorsInForce = 0x1E;  // yellow on blue, set before a placement

// A text of `length` letters: a, b, ..., z, a, ...
std::string Letters(int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + i % 26));
  return text;
}

bool NoticeShown(const Screen& screen) {
  return CellsFrom(screen, 10, 10, static_cast<int>(kNotice.size())) == kNotice &&
         AttributesFrom(screen, 10, 10, static_cast<int>(kNotice.size()), kNoticeAttribute);
}

bool CursorAt(const Screen& screen, int column, int row) {
  return screen.CursorColumn() == column && screen.CursorRow() == row;
}

bool BlanksFrom(const Screen& screen, int column, int row, int length, Byte attribute) {
  return CellsFrom(screen, column, row, length) ==
             std::string(static_cast<std::size_t>(length), ' ') &&
         AttributesFrom(screen, column, row, length, attribute);
}

std::vector<Millis> Repeated(std::size_t count, int ms) {
  return std::vector<Millis>(count, Millis{ms});
}

TEST(TextEffects, OverflowNoticeLeavesRedOnLightGrayInForce) {
  TestDevice device;
  RunFlow(device, [] {
    console::SetForeground(30);  // yellow with blink
    console::SetBackground(1);
    console::MoveCursor(3, 3);
    ReportFieldOverflow();
    console::WriteChar('x');
  });
  const Screen& screen = device.Shown();
  EXPECT_TRUE(NoticeShown(screen));
  EXPECT_TRUE(BlanksFrom(screen, 9, 10, 1, kBlankAttribute));
  EXPECT_TRUE(BlanksFrom(screen, 49, 10, 1, kBlankAttribute));
  EXPECT_EQ(CellsFrom(screen, 1, 11, 1), "x");
  EXPECT_TRUE(AttributesFrom(screen, 1, 11, 1, kNoticeAttribute));
  EXPECT_TRUE(CursorAt(screen, 2, 11));
}

// Each placement starts with the cursor at (5, 20) in yellow on blue, so a
// refused move shows as the text written there.
TEST(TextEffects, PlacementsAtTheBordersOfTheirFitChecks) {
  enum class Placement { kCenter, kRight };
  struct Case {
    const char* name;
    Placement placement;
    int length;
    Byte width;
    Byte row;
    bool notice;
    int column;  // where the text starts
    int rowAt;
    Byte attribute;
  };
  const Case cases[] = {
      {"centre 14 in 80", Placement::kCenter, 14, 80, 12, false, 33, 12, kColorsInForce},
      {"centre 15 in 80", Placement::kCenter, 15, 80, 12, false, 32, 12, kColorsInForce},
      {"centre in width = length", Placement::kCenter, 20, 20, 12, false, 5, 20, kColorsInForce},
      {"centre in width = length + 1", Placement::kCenter, 20, 21, 12, false, 5, 20,
       kColorsInForce},
      {"centre in width = length + 2", Placement::kCenter, 20, 22, 12, false, 1, 12,
       kColorsInForce},
      // Gap 255, column 127: refused, so the text follows the notice.
      {"centre 81 in 80", Placement::kCenter, 81, 80, 12, true, 1, 11, kNoticeAttribute},
      // Gap 56, column 28.
      {"centre 200 in 0", Placement::kCenter, 200, 0, 3, true, 28, 3, kNoticeAttribute},
      {"right 18 in 80", Placement::kRight, 18, 80, 7, false, 62, 7, kColorsInForce},
      {"right 19 in 20", Placement::kRight, 19, 20, 7, false, 1, 7, kColorsInForce},
      {"right in width = length", Placement::kRight, 20, 20, 7, true, 1, 11, kNoticeAttribute},
      // Gap 236: refused.
      {"right 100 in 80", Placement::kRight, 100, 80, 7, true, 1, 11, kNoticeAttribute},
  };
  for (const Case& c : cases) {
    const std::string text = Letters(c.length);
    TestDevice device;
    RunFlow(device, [&] {
      console::SetForeground(14);
      console::SetBackground(1);
      console::MoveCursor(5, 20);
      if (c.placement == Placement::kCenter) {
        CenterText(ShortText(text), c.row, c.width);
      } else {
        AlignRight(ShortText(text), c.row, c.width);
      }
    });
    const Screen& screen = device.Shown();
    EXPECT_EQ(NoticeShown(screen), c.notice) << c.name;
    EXPECT_EQ(CellsFrom(screen, c.column, c.rowAt, c.length), text) << c.name;
    EXPECT_TRUE(AttributesFrom(screen, c.column, c.rowAt, c.length, c.attribute)) << c.name;
    const int end = (c.rowAt - 1) * 80 + c.column - 1 + c.length;
    EXPECT_TRUE(CursorAt(screen, end % 80 + 1, end / 80 + 1)) << c.name;
    if (c.column > 1) {
      EXPECT_TRUE(BlanksFrom(screen, c.column - 1, c.rowAt, 1, 0x07)) << c.name;
    }
    EXPECT_TRUE(BlanksFrom(screen, end % 80 + 1, end / 80 + 1, 1, 0x07)) << c.name;
  }
}

// The check counts in full: a sum past 255 must not wrap into a fit.
TEST(TextEffects, SlideChecksTheFitAndDrawsDistancePlusOneFrames) {
  struct Case {
    int length;
    Byte distance;
    bool notice;
  };
  const Case cases[] = {
      {10, 0, false}, {80, 0, false},  {81, 0, true},  {17, 63, false},
      {17, 64, true}, {10, 250, true}, {255, 0, true}, {5, 255, true},
  };
  for (const Case& c : cases) {
    TestDevice device;
    const int exitCode = RunFlow(
        device, [&] { SlideInFromLeft(ShortText(Letters(c.length)), 3, c.distance, 10, 1, 7); });
    const std::string name =
        "length " + std::to_string(c.length) + " distance " + std::to_string(c.distance);
    EXPECT_EQ(exitCode, 0) << name;
    EXPECT_EQ(NoticeShown(device.ShownScreens().front()), c.notice) << name;
    EXPECT_EQ(device.Pauses(), Repeated(c.distance + 1u, 7)) << name;
    EXPECT_FALSE(device.Shown().Cursor().visible) << name;
  }
}

// Light green on blue; the first character of every earlier frame is rubbed
// out, and in the first frame the blank lands right after the text.
TEST(TextEffects, SlideEndsAtDistancePlusOneWithTheLeftRubbedOut) {
  constexpr Byte kSlideAttribute = 0x1A;
  struct Case {
    int length;
    Byte distance;
    int blankAfter;  // a blank right after the text, from the first frame
  };
  const Case cases[] = {{10, 0, 1}, {17, 1, 0}, {17, 45, 0}, {20, 59, 0}};
  for (const Case& c : cases) {
    const std::string text = Letters(c.length);
    TestDevice device;
    RunFlow(device, [&] { SlideInFromLeft(ShortText(text), 5, c.distance, 10, 1, 7); });
    const Screen& screen = device.Shown();
    const std::string name = "distance " + std::to_string(c.distance);
    EXPECT_TRUE(BlanksFrom(screen, 1, 5, c.distance, kSlideAttribute)) << name;
    EXPECT_EQ(CellsFrom(screen, c.distance + 1, 5, c.length), text) << name;
    EXPECT_TRUE(AttributesFrom(screen, c.distance + 1, 5, c.length, kSlideAttribute)) << name;
    const int after = c.distance + c.length + 1;
    EXPECT_TRUE(BlanksFrom(screen, after, 5, c.blankAfter, kSlideAttribute)) << name;
    if (after + c.blankAfter <= 80) {
      EXPECT_TRUE(BlanksFrom(screen, after + c.blankAfter, 5, 1, kBlankAttribute)) << name;
    }
    EXPECT_EQ(device.ShownScreens().size(), c.distance + 2u) << name;
    EXPECT_EQ(CellsFrom(device.ShownScreens()[1], 1, 5, c.length), text) << name;
  }
}

// Distance 255 with a 5-letter text on row 3: frames 0-79 slide along the
// row; from frame 80 on the move to column i + 1 is refused, and from frame 81
// on the move to column i too, so each frame writes its text and one blank
// where the cursor stands: 175 frames of 6 cells from (1, 4) end at (11, 17).
TEST(TextEffects, SlideOfDistance255RunsOnPastTheRowEnd) {
  TestDevice device;
  RunFlow(device, [] { SlideInFromLeft("abcde", 3, 255, 15, 0, 1); });
  const Screen& screen = device.Shown();
  EXPECT_EQ(device.Pauses().size(), 256u);
  EXPECT_EQ(CellsFrom(screen, 5, 17, 6), "abcde ");
  EXPECT_TRUE(AttributesFrom(screen, 5, 17, 6, kNoticeAttribute));
  EXPECT_TRUE(CursorAt(screen, 11, 17));
  EXPECT_EQ(device.Scrolls(), 0);
}

// On row 25 the last frame's text reaches column 80 and scrolls the screen:
// the finished text moves up to row 24 beside the previous frame's first
// letter, and the last blank lands on the new bottom row.
TEST(TextEffects, SlideReachingColumn80OnRow25ScrollsInTheLastFrame) {
  constexpr Byte kSlideAttribute = 0x0F;
  const std::string text = Letters(10);
  TestDevice device;
  RunFlow(device, [&] {
    console::MoveCursor(1, 2);
    console::WriteText("mark");
    SlideInFromLeft(ShortText(text), 25, 70, 15, 0, 5);
  });
  const Screen& screen = device.Shown();
  EXPECT_EQ(device.Scrolls(), 1);
  EXPECT_EQ(CellsFrom(screen, 1, 1, 4), "mark");
  EXPECT_TRUE(BlanksFrom(screen, 1, 24, 69, kSlideAttribute));
  EXPECT_EQ(CellsFrom(screen, 70, 24, 11), "a" + text);
  EXPECT_TRUE(BlanksFrom(screen, 1, 25, 80, kSlideAttribute));
  EXPECT_TRUE(CursorAt(screen, 71, 25));
  // Before the last frame nothing had scrolled.
  const Screen& beforeLast = device.ShownScreens()[70];
  EXPECT_EQ(CellsFrom(beforeLast, 70, 25, 10), text);
  EXPECT_EQ(CellsFrom(beforeLast, 1, 2, 4), "mark");
}

TEST(TextEffects, RiseChecksTheFitAndDrawsOneFramePerStep) {
  struct Case {
    Byte column;
    int length;
    Byte steps;
    bool notice;
  };
  const Case cases[] = {
      {10, 25, 0, false},  {10, 25, 20, false}, {10, 5, 25, false}, {10, 5, 26, true},
      {10, 5, 255, true},  {54, 25, 1, false},  {55, 25, 1, true},  {56, 25, 1, true},
      {200, 100, 1, true},  // 300 in full; 44 if it wrapped
  };
  for (const Case& c : cases) {
    TestDevice device;
    const int exitCode = RunFlow(
        device, [&] { RiseFromBottom(ShortText(Letters(c.length)), c.column, c.steps, 10, 1, 3); });
    const std::string name = "column " + std::to_string(c.column) + " length " +
                             std::to_string(c.length) + " steps " + std::to_string(c.steps);
    EXPECT_EQ(exitCode, 0) << name;
    EXPECT_EQ(NoticeShown(device.ShownScreens().front()), c.notice) << name;
    EXPECT_EQ(device.Pauses(), Repeated(c.steps, 3)) << name;
    EXPECT_FALSE(device.Shown().Cursor().visible) << name;
  }
}

// Light green on blue. The first frame's blanks follow the text on row 25;
// every later frame rubs out the row below.
TEST(TextEffects, RiseEndsOnRow26MinusStepsWithTheRowsBelowRubbedOut) {
  constexpr Byte kRiseAttribute = 0x1A;
  struct Case {
    Byte column;
    int length;
    Byte steps;
  };
  const Case cases[] = {{10, 25, 1}, {10, 25, 20}, {3, 5, 25}, {54, 12, 2}};
  for (const Case& c : cases) {
    const std::string text = Letters(c.length);
    TestDevice device;
    RunFlow(device, [&] { RiseFromBottom(ShortText(text), c.column, c.steps, 10, 1, 3); });
    const Screen& screen = device.Shown();
    const std::string name = "steps " + std::to_string(c.steps);
    const int top = 26 - c.steps;
    EXPECT_EQ(CellsFrom(screen, c.column, top, c.length), text) << name;
    EXPECT_TRUE(AttributesFrom(screen, c.column, top, c.length, kRiseAttribute)) << name;
    for (int row = top + 1; row <= 25; ++row) {
      EXPECT_TRUE(BlanksFrom(screen, c.column, row, c.length, kRiseAttribute)) << name;
    }
    EXPECT_TRUE(BlanksFrom(screen, c.column + c.length, 25, c.length, kRiseAttribute)) << name;
    EXPECT_TRUE(BlanksFrom(screen, c.column + 2 * c.length, 25, 1, kBlankAttribute)) << name;
    EXPECT_TRUE(BlanksFrom(screen, c.column - 1, top, 1, kBlankAttribute)) << name;
    if (top > 1) {
      EXPECT_TRUE(BlanksFrom(screen, c.column, top - 1, c.length, kBlankAttribute)) << name;
    }
    const int blanksEnd = c.steps == 1 ? c.column + 2 * c.length : c.column + c.length;
    EXPECT_TRUE(CursorAt(screen, blanksEnd, c.steps == 1 ? 25 : top + 1)) << name;
  }
}

TEST(TextEffects, RiseOfZeroStepsOnlySetsColorsAndHidesTheCursor) {
  TestDevice device;
  RunFlow(device, [] {
    console::MoveCursor(3, 3);
    RiseFromBottom("abc", 10, 0, 10, 1, 3);
    console::WriteChar('x');
  });
  const Screen& screen = device.Shown();
  EXPECT_TRUE(device.Pauses().empty());
  EXPECT_EQ(device.ShownScreens().size(), 1u);
  EXPECT_FALSE(NoticeShown(screen));
  EXPECT_EQ(device.RowText(3), "  x");
  EXPECT_TRUE(AttributesFrom(screen, 3, 3, 1, 0x1A));
  for (int row = 1; row <= 25; ++row) {
    if (row != 3) {
      EXPECT_EQ(device.RowText(row), "") << row;
    }
  }
  EXPECT_FALSE(screen.Cursor().visible);
}

// Column 10, 5 letters. Frame 25 leaves the text on row 1 and the cursor at
// (15, 2); in frame 26 the row is 0, so the text goes where the cursor stands
// while the blanks still go to row 1; from frame 27 on the blanks follow the
// text too, 10 cells a frame: 229 frames from (15, 1), four scrolls.
TEST(TextEffects, RiseOfMoreThan25StepsWritesWhereTheCursorStands) {
  TestDevice device;
  RunFlow(device, [] { RiseFromBottom("abcde", 10, 255, 10, 1, 3); });
  const std::vector<Screen>& frames = device.ShownScreens();  // [k]: after frame k
  ASSERT_EQ(frames.size(), 256u);

  EXPECT_EQ(CellsFrom(frames[25], 10, 1, 5), "abcde");
  EXPECT_TRUE(CursorAt(frames[25], 15, 2));

  EXPECT_TRUE(BlanksFrom(frames[26], 10, 1, 5, kNoticeAttribute));
  EXPECT_EQ(CellsFrom(frames[26], 15, 2, 5), "abcde");
  EXPECT_TRUE(CursorAt(frames[26], 15, 1));

  EXPECT_EQ(CellsFrom(frames[27], 15, 1, 10), "abcde     ");
  EXPECT_TRUE(AttributesFrom(frames[27], 15, 1, 10, kNoticeAttribute));
  EXPECT_TRUE(CursorAt(frames[27], 25, 1));

  const Screen& screen = device.Shown();
  EXPECT_EQ(device.Scrolls(), 4);
  EXPECT_EQ(CellsFrom(screen, 55, 25, 10), "abcde     ");
  EXPECT_TRUE(AttributesFrom(screen, 55, 25, 10, kNoticeAttribute));
  EXPECT_TRUE(CursorAt(screen, 65, 25));
}

// A 255-letter text from (1, 25) scrolls three times and ends at column 16;
// its 255 blanks scroll three more times and end at column 31.
TEST(TextEffects, RiseOfA255CharacterTextWritesAsManyBlanks) {
  const std::string text = Letters(255);
  TestDevice device;
  RunFlow(device, [&] { RiseFromBottom(ShortText(text), 1, 1, 10, 1, 3); });
  const Screen& screen = device.Shown();
  EXPECT_EQ(device.Scrolls(), 6);
  EXPECT_EQ(CellsFrom(screen, 1, 19, 255), text);
  EXPECT_TRUE(AttributesFrom(screen, 1, 19, 255, kNoticeAttribute));
  EXPECT_TRUE(BlanksFrom(screen, 16, 22, 65 + 3 * 80, kNoticeAttribute));
  EXPECT_TRUE(CursorAt(screen, 31, 25));
}

// Column 41 and 20 letters pass the check, but the first frame's blanks
// reach column 80 of row 25 and scroll the screen up one row.
TEST(TextEffects, RiseWhoseFirstFrameReachesColumn80Scrolls) {
  const std::string text = Letters(20);
  TestDevice device;
  RunFlow(device, [&] {
    console::MoveCursor(1, 2);
    console::WriteText("mark");
    RiseFromBottom(ShortText(text), 41, 1, 15, 0, 3);
  });
  const Screen& screen = device.Shown();
  EXPECT_EQ(device.Scrolls(), 1);
  EXPECT_FALSE(NoticeShown(screen));
  EXPECT_EQ(device.RowText(1), "mark");
  EXPECT_EQ(CellsFrom(screen, 41, 24, 20), text);
  EXPECT_TRUE(BlanksFrom(screen, 61, 24, 20, 0x0F));
  EXPECT_TRUE(BlanksFrom(screen, 1, 25, 80, 0x0F));
  EXPECT_TRUE(CursorAt(screen, 1, 25));
}

// Blue background; each write is shown at its pause in its own colour.
TEST(TextEffects, CycleColorsRewritesTheTextInEachForeground) {
  struct Case {
    Byte delayMs;
    std::array<Byte, 3> colors;
    std::vector<Byte> shownAttributes;  // at each pause, then at the end
  };
  const Case cases[] = {
      {50, {8, 7, 15}, {0x18, 0x17, 0x1F, 0x1F}},
      {30, {7, 8, 0}, {0x17, 0x18, 0x10, 0x10}},
      {50, {20, 7, 17}, {0x94, 0x17, 0x91, 0x91}},
      {0, {8, 7, 15}, {0x1F}},
  };
  for (const Case& c : cases) {
    TestDevice device;
    RunFlow(device, [&] {
      console::SetBackground(1);
      CycleColors("Pojawiam sie", 14, 14, c.delayMs, c.colors[0], c.colors[1], c.colors[2]);
    });
    const std::string name = "delay " + std::to_string(c.delayMs) + " colors " +
                             std::to_string(c.colors[0]) + "," + std::to_string(c.colors[1]) + "," +
                             std::to_string(c.colors[2]);
    std::vector<Byte> shown;
    for (const Screen& screen : device.ShownScreens()) {
      EXPECT_EQ(CellsFrom(screen, 14, 14, 12), "Pojawiam sie") << name;
      EXPECT_TRUE(AttributesFrom(screen, 14, 14, 12, screen.At(14, 14).attribute)) << name;
      shown.push_back(screen.At(14, 14).attribute);
    }
    EXPECT_EQ(shown, c.shownAttributes) << name;
    EXPECT_EQ(device.Pauses(), Repeated(c.delayMs == 0 ? 0 : 3, c.delayMs)) << name;
    EXPECT_TRUE(CursorAt(device.Shown(), 26, 14)) << name;
    EXPECT_TRUE(device.Shown().Cursor().visible) << name;
    EXPECT_EQ(device.RowText(13), "") << name;
  }
}

TEST(CursorShape, StartLineSetsTheScanLines) {
  struct Case {
    Byte startLine;
    console::CursorShape shape;
  };
  const Case cases[] = {
      {0, {true, 0, 7}},  {6, {true, 6, 7}},      {7, {true, 7, 7}},
      {8, {false, 8, 0}}, {255, {false, 255, 0}},
  };
  for (const Case& c : cases) {
    TestDevice device;
    RunFlow(device, [&] { cursor_shape::SetCursorShape(c.startLine); });
    EXPECT_EQ(device.Shown().Cursor(), c.shape) << int(c.startLine);
  }
}

TEST(CursorShape, HiddenCursorStaysHiddenThroughWritesMovesAndKeyReads) {
  TestDevice device;
  device.Type("ab\r");
  RunFlow(device, [] {
    cursor_shape::SetCursorShape(8);
    console::WriteText("text");
    console::MoveCursor(10, 10);
    console::ReadKeyCode();
    console::ClearScreen();
    console::WaitForEnter();
    console::Pause(5);
    cursor_shape::SetCursorShape(8);
    console::EndLine();
  });
  ASSERT_EQ(device.ShownScreens().size(), 5u);
  for (const Screen& screen : device.ShownScreens()) {
    EXPECT_EQ(screen.Cursor(), (console::CursorShape{false, 8, 0}));
  }
}

TEST(CursorShape, ShowingAgainAfterHiding) {
  TestDevice device;
  RunFlow(device, [] {
    cursor_shape::SetCursorShape(8);
    console::Pause(1);
    cursor_shape::SetCursorShape(6);
  });
  EXPECT_FALSE(device.ShownScreens().front().Cursor().visible);
  EXPECT_EQ(device.Shown().Cursor(), (console::CursorShape{true, 6, 7}));
}

}  // namespace
}  // namespace text_effects
