#pragma once

#include <vector>

#include "console/screen.h"

namespace console {

// A run of cells on one row, columns first..last (1-based, inclusive).
struct CellSpan {
  int row = 0;
  int first = 0;
  int last = 0;
  friend bool operator==(const CellSpan&, const CellSpan&) = default;
};

// What a device that writes cells into a buffer writes to bring `before` up
// to `after`: on each row, the cells from the first that changed to the last
// that did, in one span; nothing for a row that did not change. Without
// `before` (nothing drawn yet), every row whole.
std::vector<CellSpan> ChangedSpans(const Screen* before, const Screen& after);

// The size of a text cursor in percent of the cell's height, as a console
// that sizes it so takes it: the PC's scan lines first..last of 8, at least
// one line.
int CursorPercent(const CursorShape& shape);

}  // namespace console
