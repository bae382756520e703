/*
 * Brings a terminal up to date by comparing the wanted screen with a remembered copy of what the
 * terminal shows, and appending bytes only for the differences. Each render hides the cursor if it
 * must, rings bells, paints cells and places the cursor last. The remembered copy changes in step
 * with the appended bytes, so bytes and state must be kept or dropped together. An empty optional
 * means unknown: it equals no real value, so whatever depends on it is sent again.
 */
#include "console/terminal/renderer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <string_view>

#include "console/cp852.h"

namespace console {

namespace {

constexpr std::string_view kCsi = "\x1b[";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kResetMargins = "\x1b[r";  // also homes the cursor
constexpr std::string_view kAutoWrapOn = "\x1b[?7h";
constexpr char kBell = '\a';
constexpr int kMaxBells = 3;

// DECSCUSR parameters: steady block for a tall cursor, steady underline else.
constexpr int kBlockStyle = 2;
constexpr int kUnderlineStyle = 4;
constexpr Byte kLastBlockStartLine = 2;

constexpr int kBlinkBit = 0x80;
constexpr int kBrightBit = 0x08;

// Columns and rows count from 1, cells lie row by row. The row after the last gives the array's
// end, which ScrollUp uses as a range end.
constexpr std::size_t Index(int column, int row) {
  return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
}

// PC colours are B-G-R, ANSI colours R-G-B: bits 0 and 2 trade places.
constexpr int AnsiColor(int pc) { return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

// Attribute 0x1E has the bright bit and PC colour 6, which becomes ANSI 3, so the code is 93.
constexpr int ForegroundSgr(Byte attribute) {
  const int base = (attribute & kBrightBit) ? 90 : 30;
  return base + AnsiColor(attribute & 7);
}
// The mask drops the blink bit: 0x1E and 0x9E both give 44.
constexpr int BackgroundSgr(Byte attribute) { return 40 + AnsiColor((attribute >> 4) & 7); }
constexpr bool Blinks(Byte attribute) { return (attribute & kBlinkBit) != 0; }

// Twelve characters hold any 32-bit int with its sign, so the conversion cannot run out of room.
void AppendNumber(std::string& out, int number) {
  std::array<char, 12> digits{};
  const auto end = std::to_chars(digits.begin(), digits.end(), number).ptr;
  out.append(digits.begin(), end);
}

// `CSI n final`, leaving out n when it is the default 1.
std::string Sequence(int n, char final) {
  std::string bytes(kCsi);
  if (n != 1) AppendNumber(bytes, n);
  bytes += final;
  return bytes;
}

// Parameters equal to 1 are left out where possible: home is `CSI H`, column 1 of row 5 is `CSI
// 5H`, but column 5 of row 1 needs `CSI 1;5H`.
std::string CursorPosition(int column, int row) {
  std::string bytes(kCsi);
  if (row != 1 || column != 1) AppendNumber(bytes, row);
  if (column != 1) {
    bytes += ';';
    AppendNumber(bytes, column);
  }
  bytes += 'H';
  return bytes;
}

// Expects `out` to end inside an open CSI sequence; a '[' at the end means this is the first
// parameter and takes no separator.
void AppendSgrPart(std::string& out, int code) {
  if (out.back() != '[') out += ';';
  AppendNumber(out, code);
}

// The shortest of CUP, CHA and CUF/CUB that takes the cursor there; nothing
// when it is there already.
std::string MoveBytes(std::optional<int> fromColumn, std::optional<int> fromRow, int column,
                      int row) {
  if (fromRow == row && fromColumn == column) return {};
  // The absolute position works even when the cursor is unknown, so it is the candidate to beat.
  // From column 10 to 12 on row 5 it takes 7 bytes, CHA 5 and CUF 4, so CUF wins.
  std::string best = CursorPosition(column, row);
  auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (fromRow == row) {
    // CHA needs only a known row, so it still serves after Put has given up the column.
    consider(Sequence(column, 'G'));
    if (fromColumn && *fromColumn < column) consider(Sequence(column - *fromColumn, 'C'));
    if (fromColumn && *fromColumn > column) consider(Sequence(*fromColumn - column, 'D'));
  }
  return best;
}

bool IsSingleByteGlyph(Byte code) { return GlyphUtf8(code).size() == 1; }

}  // namespace

void Renderer::Terminal::Forget() {
  cells.fill(std::nullopt);
  cursorColumn.reset();
  cursorRow.reset();
  attribute.reset();
}

void Renderer::Terminal::MoveTo(int column, int row, std::string& out) {
  out += MoveBytes(cursorColumn, cursorRow, column, row);
  cursorColumn = column;
  cursorRow = row;
}

// Only what changed; the first SGR (or one after Forget) resets and sets all.
void Renderer::Terminal::SetAttribute(Byte wanted, std::string& out) {
  if (attribute == wanted) return;
  out += kCsi;
  if (!attribute) {
    out += '0';
    AppendSgrPart(out, ForegroundSgr(wanted));
    AppendSgrPart(out, BackgroundSgr(wanted));
    if (Blinks(wanted)) AppendSgrPart(out, 5);
  } else {
    const Byte was = *attribute;
    // Each attribute bit feeds one of these three comparisons, so two different attributes add at
    // least one parameter. An empty `CSI m` would reset all colours.
    if (ForegroundSgr(was) != ForegroundSgr(wanted)) AppendSgrPart(out, ForegroundSgr(wanted));
    if (BackgroundSgr(was) != BackgroundSgr(wanted)) AppendSgrPart(out, BackgroundSgr(wanted));
    if (Blinks(was) != Blinks(wanted)) AppendSgrPart(out, Blinks(wanted) ? 5 : 25);
  }
  out += 'm';
  attribute = wanted;
}

// After a non-ASCII glyph (which a terminal may draw wide) and after the
// last column (where a wrap could be pending) the column is not trusted.
void Renderer::Terminal::Put(const Cell& cell, int column, int row, int windowColumns,
                             std::string& out) {
  SetAttribute(cell.attribute, out);
  out += GlyphUtf8(cell.ch);
  cells[Index(column, row)] = cell;
  if (IsSingleByteGlyph(cell.ch) && column < windowColumns) {
    cursorColumn = column + 1;
  } else {
    // The row stays known, since only the column is in doubt.
    cursorColumn.reset();
  }
}

bool Renderer::Terminal::FillGapTo(const Screen& screen, int column, int row, int windowColumns,
                                   std::string& out) {
  if (cursorRow != row || !cursorColumn || *cursorColumn >= column || !attribute) return false;
  const int from = *cursorColumn;
  const auto moveSize = MoveBytes(cursorColumn, cursorRow, column, row).size();
  // A gap cell costs one byte. Two cells beat the 4-byte `CSI 2C`, while four cells against `CSI
  // 4C` are no gain and the move is used.
  if (column - from >= static_cast<int>(moveSize)) return false;
  // The whole gap is checked before anything is written, so a false return leaves `out` and the
  // state untouched for MoveTo.
  for (int c = from; c < column; ++c) {
    const Cell& cell = screen.At(c, row);
    if (cell.attribute != *attribute || !IsSingleByteGlyph(cell.ch)) return false;
  }
  // These cells are narrow and left of the window's last column, so the cursor ends exactly at
  // `column`.
  for (int c = from; c < column; ++c) Put(screen.At(c, row), c, row, windowColumns, out);
  return true;
}

void Renderer::Terminal::Draw(const Screen& screen, int windowColumns, int windowRows,
                              std::string& out) {
  const int lastColumn = std::min(kColumns, windowColumns);
  const int lastRow = std::min(kRows, windowRows);
  for (int row = 1; row <= lastRow; ++row) {
    for (int column = 1; column <= lastColumn; ++column) {
      const Cell& cell = screen.At(column, row);
      // Going left to right means that the cells FillGapTo rewrites have already been found equal
      // or painted.
      if (cells[Index(column, row)] == cell) continue;
      if (!FillGapTo(screen, column, row, windowColumns, out)) MoveTo(column, row, out);
      Put(cell, column, row, windowColumns, out);
    }
  }
}

// Scrolls rows 1..regionRows up `count` times inside a scroll region, so that
// rows below it (in a taller terminal) stay. The rows that come in are blank
// in whatever colour the terminal chooses: unknown.
void Renderer::Terminal::ScrollUp(int count, int regionRows, std::string& out) {
  out += kCsi;
  out += "1;";
  AppendNumber(out, regionRows);
  out += 'r';
  // A newline scrolls only from the region's bottom row, and setting the margins has just moved
  // the cursor.
  out += CursorPosition(1, regionRows);
  out.append(static_cast<size_t>(count), '\n');
  out += kResetMargins;
  cursorColumn.reset();
  cursorRow.reset();
  const auto rowStart = [this](int row) {
    return cells.begin() + static_cast<std::ptrdiff_t>(Index(1, row));
  };
  // With 25 region rows and a count of 2, rows 3 to 25 move to 1 to 23, and 24 and 25 become
  // unknown. Copying forward is right for this overlap because the destination comes first.
  std::copy(rowStart(1 + count), rowStart(regionRows + 1), rowStart(1));
  std::fill(rowStart(regionRows - count + 1), rowStart(regionRows + 1), std::nullopt);
}

void Renderer::SetWindowSize(int columns, int rows) {
  columns_ = std::max(0, columns);
  rows_ = std::max(0, rows);
  Invalidate();
}

void Renderer::Invalidate() {
  terminal_.Forget();
  cursorShown_.reset();
  // The last style is kept and only marked stale, so a program that never changed the shape still
  // causes none to be sent.
  cursorStyleStale_ = true;
}

bool Renderer::CursorInsideWindow(const Screen& screen) const {
  return screen.CursorColumn() <= columns_ && screen.CursorRow() <= rows_;
}

void Renderer::Render(const Screen& screen, const ScreenEvents& events, std::string& out) {
  const bool showCursor = screen.Cursor().visible && CursorInsideWindow(screen);
  if (!showCursor && cursorShown_ != false) {
    out += kHideCursor;
    cursorShown_ = false;
  }
  // The lower bound matters too: a negative count would turn into a huge size.
  out.append(static_cast<size_t>(std::clamp(events.bells, 0, kMaxBells)), kBell);
  DrawCells(screen, events.scrolls, out);
  if (showCursor) PlaceCursor(screen, out);
}

// Either scroll the terminal and repaint what came in, or repaint what
// changed; whichever writes fewer bytes.
void Renderer::DrawCells(const Screen& screen, int scrolls, std::string& out) {
  const int regionRows = std::min(kRows, rows_);
  // Beyond this test the count is between 1 and regionRows - 1, which keeps ScrollUp's row ranges
  // valid and leaves at least one row to reuse.
  if (scrolls <= 0 || scrolls >= regionRows || columns_ == 0) {
    terminal_.Draw(screen, columns_, rows_, out);
    return;
  }
  // Both ways are tried on copies, and the winner's state is adopted with its bytes; mixing them
  // would make later comparisons wrong. A tie goes to plain repainting.
  Terminal plain = terminal_;
  std::string plainBytes;
  plain.Draw(screen, columns_, rows_, plainBytes);
  Terminal scrolled = terminal_;
  std::string scrolledBytes;
  scrolled.ScrollUp(scrolls, regionRows, scrolledBytes);
  scrolled.Draw(screen, columns_, rows_, scrolledBytes);
  const bool scrollWins = scrolledBytes.size() < plainBytes.size();
  terminal_ = scrollWins ? scrolled : plain;
  out += scrollWins ? scrolledBytes : plainBytes;
}

void Renderer::PlaceCursor(const Screen& screen, std::string& out) {
  terminal_.MoveTo(screen.CursorColumn(), screen.CursorRow(), out);
  const CursorShape& shape = screen.Cursor();
  const bool startShape =
      shape.firstLine == CursorShape{}.firstLine && shape.lastLine == CursorShape{}.lastLine;
  const int style = shape.firstLine <= kLastBlockStartLine ? kBlockStyle : kUnderlineStyle;
  // Until some other shape has been sent, the start shape leaves the terminal's own cursor style
  // alone. Afterwards, returning to it sends a style like any other.
  const bool neverSent = !cursorStyle_ && startShape;
  if (!neverSent && (cursorStyle_ != style || cursorStyleStale_)) {
    out += kCsi;
    AppendNumber(out, style);
    out += " q";
    cursorStyle_ = style;
    cursorStyleStale_ = false;
  }
  // Shown only after the move, so a hidden cursor reappears in its final place.
  if (cursorShown_ != true) {
    out += kShowCursor;
    cursorShown_ = true;
  }
}

// The margins are reset first, because doing so after the positioning would send the cursor home.
std::string SessionEndBytes(const Screen& screen) {
  std::string bytes(kResetMargins);
  bytes += CursorPosition(screen.CursorColumn(), screen.CursorRow());
  bytes += kAutoWrapOn;
  return bytes;
}

}  // namespace console
