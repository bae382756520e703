/*
 * Builds pairs of screens and checks the row spans ChangedSpans reports between them, then the
 * percentage CursorPercent gives for a cursor's scan lines. Each span case starts from two blank
 * screens and changes only the second, so the expected spans follow from the listed changes alone.
 */
#include "console/cell_spans.h"

#include <gtest/gtest.h>

#include <vector>

namespace console {
namespace {

struct SpanCase {
  const char* name;
  std::vector<Cell> changes;  // written at the columns and rows below
  // Column then row, the order Put takes, while a CellSpan is row first: {5, 3} comes back as {3,
  // 5, 5}. places[i] belongs to changes[i], so both lists need the same length.
  std::vector<std::pair<int, int>> places;
  std::vector<CellSpan> spans;
};

TEST(CellSpans, EachChangedRowFromItsFirstToItsLastChangedCell) {
  const Cell mark{'x', 0x1E};
  // The blank of an untouched screen with only its attribute changed; comparing characters alone
  // would miss it.
  const Cell sameGlyphOtherColour{' ', 0x17};
  const SpanCase cases[] = {
      {"nothing changed", {}, {}, {}},
      {"one cell", {mark}, {{5, 3}}, {{3, 5, 5}}},
      {"the corners", {mark, mark, mark, mark},
       {{1, 1}, {80, 1}, {1, 25}, {80, 25}},
       {{1, 1, 80}, {25, 1, 80}}},
      {"two cells far apart on a row: one span over both", {mark, mark}, {{10, 7}, {70, 7}},
       {{7, 10, 70}}},
      {"a colour alone", {sameGlyphOtherColour}, {{40, 12}}, {{12, 40, 40}}},
  };
  for (const SpanCase& c : cases) {
    const Screen before;
    Screen after;
    for (std::size_t i = 0; i < c.changes.size(); ++i) {
      after.Put(c.places[i].first, c.places[i].second, c.changes[i]);
    }
    EXPECT_EQ(ChangedSpans(&before, after), c.spans) << c.name;
  }
}

TEST(CellSpans, NothingDrawnYetIsEveryRowWhole) {
  const std::vector<CellSpan> spans = ChangedSpans(nullptr, Screen{});
  ASSERT_EQ(spans.size(), std::size_t{kRows});
  for (int row = 1; row <= kRows; ++row) {
    EXPECT_EQ(spans[static_cast<std::size_t>(row - 1)], (CellSpan{row, 1, kColumns}));
  }
}

TEST(CellSpans, CursorPercentStandsForTheScanLines) {
  struct ShapeCase {
    CursorShape shape;
    int percent;
  };
  // Lines are counted inclusively out of eight and cut to a whole percent: 7 to 7 is 1/8, 12.5, so
  // 12. More than eight lines stay at 100.
  const ShapeCase cases[] = {
      {{true, 6, 7}, 25},   // the PC's usual underline
      {{true, 7, 7}, 12},   // one line
      {{true, 0, 7}, 100},  // a block
      {{true, 4, 7}, 50},
      {{true, 0, 15}, 100},  // more lines than a cell has
      {{false, 0x20, 0}, 12},
  };
  for (const ShapeCase& c : cases) {
    EXPECT_EQ(CursorPercent(c.shape), c.percent)
        << int{c.shape.firstLine} << "-" << int{c.shape.lastLine};
  }
}

}  // namespace
}  // namespace console
