#pragma once

// Helpers for tests that look at whole screens of the model: reading cells in
// the order the cursor visits them, drawing an expected screen, and listing
// where two screens differ.

#include <sstream>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace screen_check {

using console::Byte;
using console::Screen;

// The characters of `length` cells from (column, row) on, in cursor order:
// along the row, then on from column 1 of the next.
inline std::string CellsFrom(const Screen& screen, int column, int row, int length) {
  std::string text;
  const int start = (row - 1) * console::kColumns + column - 1;
  for (int index = start; index < start + length; ++index) {
    text.push_back(static_cast<char>(
        screen.At(index % console::kColumns + 1, index / console::kColumns + 1).ch));
  }
  return text;
}

// True when each of `length` cells from (column, row) on, in cursor order,
// has `attribute`.
inline bool AttributesFrom(const Screen& screen, int column, int row, int length, Byte attribute) {
  const int start = (row - 1) * console::kColumns + column - 1;
  for (int index = start; index < start + length; ++index) {
    if (screen.At(index % console::kColumns + 1, index / console::kColumns + 1).attribute !=
        attribute) {
      return false;
    }
  }
  return true;
}

// Writes `text` into `screen` from (column, row) in `attribute`, by the
// screen's own rules; the screen keeps the attribute and the cursor moves.
inline void Draw(Screen& screen, int column, int row, std::string_view text, Byte attribute) {
  screen.SetAttribute(attribute);
  screen.MoveCursor(column, row);
  for (char ch : text) screen.Write(static_cast<Byte>(ch));
}

// Empty when the two screens have the same cells, cursor position and
// cursor shape; otherwise the first differences, one a line.
inline std::string Differences(const Screen& expected, const Screen& actual) {
  constexpr int kMostCellsListed = 12;
  std::ostringstream out;
  int cellsListed = 0;
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      const console::Cell& want = expected.At(column, row);
      const console::Cell& got = actual.At(column, row);
      if (want == got || cellsListed == kMostCellsListed) continue;
      ++cellsListed;
      out << "cell " << column << "," << row << ": expected '" << static_cast<char>(want.ch)
          << "' 0x" << std::hex << int(want.attribute) << ", got '" << static_cast<char>(got.ch)
          << "' 0x" << int(got.attribute) << std::dec << "\n";
    }
  }
  if (expected.CursorColumn() != actual.CursorColumn() ||
      expected.CursorRow() != actual.CursorRow()) {
    out << "cursor: expected " << int(expected.CursorColumn()) << "," << int(expected.CursorRow())
        << ", got " << int(actual.CursorColumn()) << "," << int(actual.CursorRow()) << "\n";
  }
  const console::CursorShape& want = expected.Cursor();
  const console::CursorShape& got = actual.Cursor();
  if (!(want == got)) {
    out << "cursor shape: expected " << (want.visible ? "shown " : "hidden ") << int(want.firstLine)
        << "-" << int(want.lastLine) << ", got " << (got.visible ? "shown " : "hidden ")
        << int(got.firstLine) << "-" << int(got.lastLine) << "\n";
  }
  return out.str();
}

}  // namespace screen_check
