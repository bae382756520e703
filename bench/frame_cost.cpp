/*
 * Counts the bytes a terminal needs to turn one screen into the next, without sending any.
 * FrameLowerBound walks the cells in reading order and, for each one that differs, adds the
 * cheapest way there, the colour change and the glyph. The pen carries position, colours and
 * cursor visibility from cell to cell and on to the next frame, so frames have to be costed in
 * order.
 */
#include "bench/frame_cost.h"

#include <algorithm>
#include <cstdlib>

#include "console/cp852.h"

using console::Byte;
using console::Cell;
using console::Screen;

namespace {

constexpr std::size_t kCursorVisibilityBytes = 6;  // ESC [ ? 2 5 h or l
constexpr std::size_t kCsiAndFinal = 3;            // ESC [ ... final byte

// Good for 0 to 999, which covers screen positions and distances.
std::size_t Digits(int value) { return value >= 100 ? 3 : value >= 10 ? 2 : 1; }

// A CSI sequence with one parameter that may be left out when it is 1.
std::size_t CsiWithDefaultOne(int parameter) {
  return kCsiAndFinal + (parameter == 1 ? 0 : Digits(parameter));
}

// Row 5, column 12 is ESC [ 5 ; 1 2 H, 3 + 1 + 3 = 7 bytes; the top left corner needs only 3.
std::size_t CupBytes(int column, int row) {
  return kCsiAndFinal + (row == 1 ? 0 : Digits(row)) + (column == 1 ? 0 : 1 + Digits(column));
}

// From column 10 to 8, CHA and CUB take 4 bytes each but two backspaces take 2.
std::size_t HorizontalBytes(int from, int to) {
  if (from == to) return 0;
  const int distance = std::abs(to - from);
  std::size_t best = std::min(CsiWithDefaultOne(to), CsiWithDefaultOne(distance));  // CHA, CUF/CUB
  if (to < from) best = std::min(best, static_cast<std::size_t>(distance));         // BS each
  if (to == 1) best = 1;                                                            // CR
  return best;
}

std::size_t VerticalBytes(int from, int to) {
  if (from == to) return 0;
  const int distance = std::abs(to - from);
  std::size_t best = std::min(CsiWithDefaultOne(to), CsiWithDefaultOne(distance));  // VPA, CUD/CUU
  if (to > from) best = std::min(best, static_cast<std::size_t>(distance));         // LF each
  return best;
}

std::size_t GlyphBytes(Byte ch) { return console::GlyphUtf8(ch).size(); }

// Rewriting the unchanged cells from the pen up to `column` on the pen's row,
// when they all show in the colours in force; nothing when that cannot be done.
std::size_t GapBytes(const Screen& to, const TerminalPen& pen, int column, int row) {
  // SIZE_MAX marks the gap as impossible, so the caller's std::min falls back to the move.
  if (row != pen.row || column <= pen.column) return SIZE_MAX;
  std::size_t bytes = 0;
  for (int c = pen.column; c < column; ++c) {
    const Cell& cell = to.At(c, row);
    if (cell.attribute != pen.attribute) return SIZE_MAX;
    bytes += GlyphBytes(cell.ch);
  }
  return bytes;
}

}  // namespace

std::size_t MoveBytes(int fromColumn, int fromRow, int toColumn, int toRow) {
  if (fromColumn == toColumn && fromRow == toRow) return 0;
  return std::min(CupBytes(toColumn, toRow),
                  HorizontalBytes(fromColumn, toColumn) + VerticalBytes(fromRow, toRow));
}

// From 0x07 to 0x1F both foreground and background change: 3 + 4 digits + 1 separator = 8 bytes.
// The three masks cover the whole byte, so parameters is at least 1 and the subtraction cannot
// wrap.
std::size_t ColourBytes(Byte from, Byte to) {
  if (from == to) return 0;
  std::size_t parameters = 0;
  std::size_t digits = 0;
  const auto add = [&](std::size_t d) {
    ++parameters;
    digits += d;
  };
  if ((from & 0x0F) != (to & 0x0F)) add(2);                  // 30-37 or 90-97
  if ((from & 0x70) != (to & 0x70)) add(2);                  // 40-47
  if ((from & 0x80) != (to & 0x80)) add(to & 0x80 ? 1 : 2);  // 5 or 25
  return kCsiAndFinal + digits + (parameters - 1);
}

TerminalPen PenShowing(const Screen& screen) {
  return {screen.CursorColumn(), screen.CursorRow(), screen.Attribute(), screen.Cursor().visible};
}

std::size_t FrameLowerBound(const Screen& from, const Screen& to, TerminalPen& pen) {
  std::size_t bytes = 0;
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      const Cell& cell = to.At(column, row);
      if (cell == from.At(column, row)) continue;
      // Two unchanged one-byte glyphs in the pen's colours cost 2 bytes to rewrite, against 4 for
      // ESC [ 2 C.
      bytes +=
          std::min(MoveBytes(pen.column, pen.row, column, row), GapBytes(to, pen, column, row));
      bytes += ColourBytes(pen.attribute, cell.attribute) + GlyphBytes(cell.ch);
      pen = {column + 1, row, cell.attribute, pen.cursorVisible};
    }
  }
  const bool visible = to.Cursor().visible;
  if (visible != pen.cursorVisible) bytes += kCursorVisibilityBytes;
  pen.cursorVisible = visible;
  // The place of a hidden cursor cannot be seen, so it costs nothing and the pen stays where the
  // last glyph left it.
  if (visible) {
    bytes += MoveBytes(pen.column, pen.row, to.CursorColumn(), to.CursorRow());
    pen.column = to.CursorColumn();
    pen.row = to.CursorRow();
  }
  return bytes;
}
