/*
 * Finds the one span to redraw on each row and turns a cursor's scan lines into a percentage.
 */
#include "console/cell_spans.h"

#include <algorithm>

namespace console {

namespace {
constexpr int kScanLines = 8;
}

std::vector<CellSpan> ChangedSpans(const Screen* before, const Screen& after) {
  std::vector<CellSpan> spans;
  for (int row = 1; row <= kRows; ++row) {
    if (before == nullptr) {
      spans.push_back({row, 1, kColumns});
      continue;
    }
    int first = 1;
    while (first <= kColumns && after.At(first, row) == before->At(first, row)) ++first;
    // Past this point some cell differs, so the backward search must stop.
    if (first > kColumns) continue;
    int last = kColumns;
    while (after.At(last, row) == before->At(last, row)) --last;
    spans.push_back({row, first, last});
  }
  return spans;
}

int CursorPercent(const CursorShape& shape) {
  const int lines = std::clamp(shape.lastLine - shape.firstLine + 1, 1, kScanLines);
  return lines * 100 / kScanLines;
}

}  // namespace console
