#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/short_text.h"

namespace console {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

// Attribute byte: bits 0-3 foreground, 4-6 background, 7 blink.
inline constexpr Byte kStartAttribute = 0x07;  // light gray on black

struct Cell {
  Byte ch = ' ';
  Byte attribute = kStartAttribute;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// How the text cursor is shown: hidden, or covering scan lines first..last of
// the 8-line character cell.
struct CursorShape {
  bool visible = true;
  Byte firstLine = 6;
  Byte lastLine = 7;
  friend bool operator==(const CursorShape&, const CursorShape&) = default;
};

// What happened on the screen since it was last shown, beyond its cells: the
// grid scrolled up (so a terminal can scroll instead of repainting), bells,
// and a clear (so a larger terminal can blank what lies around the grid).
struct ScreenEvents {
  int scrolls = 0;
  int bells = 0;
  bool cleared = false;
};

// The 80x25 text screen: cells, cursor and current attribute, with the rules
// of the PC teletype applied to them. Pure model, no I/O.
class Screen {
 public:
  Screen();

  const Cell& At(int column, int row) const { return cells_[Index(column, row)]; }
  Byte CursorColumn() const { return column_; }
  Byte CursorRow() const { return row_; }
  Byte Attribute() const { return attribute_; }
  const CursorShape& Cursor() const { return cursor_; }

  void SetAttribute(Byte attribute) { attribute_ = attribute; }
  void SetCursorShape(CursorShape shape) { cursor_ = shape; }
  // Stores a cell as a write to video memory does: any code, cursor and
  // attribute untouched. Ignored outside the grid.
  void Put(int column, int row, Cell cell) {
    if (column >= 1 && column <= kColumns && row >= 1 && row <= kRows) {
      cells_[Index(column, row)] = cell;
    }
  }

  // All cells blank in the current attribute; cursor to column 1, row 1.
  void Clear();
  // Ignored unless column is 1-80 and row 1-25.
  void MoveCursor(int column, int row);
  // Writes one character the way the PC teletype does: 7 rings, 8 steps left
  // (not past column 1), 10 goes down, 13 returns to column 1, every other
  // code is shown in the cell under the cursor, which then advances.
  void Write(Byte ch);
  // Column 1 of the next row, scrolling at the bottom.
  void NewLine();

  // Returns and forgets what happened since the last call.
  ScreenEvents TakeEvents();

 private:
  static constexpr std::size_t Index(int column, int row) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
  }
  void LineFeed();
  void ScrollUp();

  std::array<Cell, kColumns * kRows> cells_;
  Byte column_ = 1;
  Byte row_ = 1;
  Byte attribute_ = kStartAttribute;
  CursorShape cursor_;
  ScreenEvents events_;
};

}  // namespace console
