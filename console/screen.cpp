/*
 * Runs teletype output on a row-by-row cell array. Write stores a cell or moves the cursor, and at
 * the bottom row LineFeed scrolls the grid; events add up until TakeEvents.
 */
#include "console/screen.h"

#include <algorithm>
#include <utility>

#include "console/char_codes.h"

namespace console {

Screen::Screen() { cells_.fill(Cell{' ', kStartAttribute}); }

void Screen::Clear() {
  cells_.fill(Cell{' ', attribute_});
  column_ = 1;
  row_ = 1;
  events_.cleared = true;
}

void Screen::MoveCursor(int column, int row) {
  // Write indexes cells_ unchecked, so the cursor must never leave the grid.
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  column_ = static_cast<Byte>(column);
  row_ = static_cast<Byte>(row);
}

void Screen::Write(Byte ch) {
  switch (ch) {
    case kBell:
      ++events_.bells;
      return;
    case kBackspace:
      if (column_ > 1) --column_;
      return;
    case kLineFeed:
      LineFeed();
      return;
    case kCarriageReturn:
      column_ = 1;
      return;
    default:
      cells_[Index(column_, row_)] = Cell{ch, attribute_};
      if (column_ < kColumns) {
        ++column_;
      } else {
        // The wrap is immediate: a character at column 80, row 25 scrolls at once, ending up in
        // row 24.
        NewLine();
      }
  }
}

void Screen::NewLine() {
  column_ = 1;
  LineFeed();
}

void Screen::LineFeed() {
  if (row_ < kRows) {
    ++row_;
  } else {
    ScrollUp();
  }
}

// Rows 2-25 move up to 1-24 and row 25 becomes blank in the current attribute.
void Screen::ScrollUp() {
  // The ranges overlap; a forward copy works because the destination starts first.
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', attribute_});
  ++events_.scrolls;
}

ScreenEvents Screen::TakeEvents() { return std::exchange(events_, ScreenEvents{}); }

}  // namespace console
