#include "console/protocol/renderer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "console/cp852.h"

namespace console {

namespace {

constexpr std::string_view kCsi = "\x1b[";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kResetMargins = "\x1b[r";  // also homes the cursor
constexpr std::string_view kAutoWrapOn = "\x1b[?7h";
constexpr std::string_view kDefaultColours = "\x1b[0m";
constexpr std::string_view kEraseToLineEnd = "\x1b[K";
constexpr std::string_view kEraseToScreenEnd = "\x1b[J";
constexpr std::string_view kReverseIndex = "\x1bM";  // up a line, scrolling down at the top margin
constexpr char kBell = '\a';
constexpr int kMaxBells = 3;

// DECSCUSR parameters: steady block for a tall cursor, steady underline else.
constexpr int kBlockStyle = 2;
constexpr int kUnderlineStyle = 4;
constexpr Byte kLastBlockStartLine = 2;

constexpr int kBlinkBit = 0x80;
constexpr int kBrightBit = 0x08;

constexpr std::size_t Index(int column, int row) {
  return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
}

// PC colours are B-G-R, ANSI colours R-G-B: bits 0 and 2 trade places.
constexpr int AnsiColor(int pc) { return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

constexpr bool Bright(Byte attribute) { return (attribute & kBrightBit) != 0; }
constexpr int ForegroundSgr(Byte attribute) {
  const int base = Bright(attribute) ? 90 : 30;
  return base + AnsiColor(attribute & 7);
}
constexpr int BackgroundSgr(Byte attribute) { return 40 + AnsiColor((attribute >> 4) & 7); }
constexpr bool Blinks(Byte attribute) { return (attribute & kBlinkBit) != 0; }

// SGR 22: normal intensity. The Linux console takes SGR 90-97 as bold plus
// the colour and keeps the bold through a later 30-37, so a bright
// foreground giving way to a dark one ends the bold too.
constexpr int kNormalIntensity = 22;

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

// DECSTBM: rows 1..rows scroll, those below stay.
std::string ScrollRegion(int rows) {
  std::string bytes(kCsi);
  bytes += "1;";
  AppendNumber(bytes, rows);
  bytes += 'r';
  return bytes;
}

void AppendSgrPart(std::string& out, int code) {
  if (out.back() != '[') out += ';';
  AppendNumber(out, code);
}

// The shortest of CUP, CHA and CUF/CUB that takes the cursor there; nothing
// when it is there already.
std::string MoveBytes(std::optional<int> fromColumn, std::optional<int> fromRow, int column,
                      int row) {
  if (fromRow == row && fromColumn == column) return {};
  std::string best = CursorPosition(column, row);
  auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (fromRow == row) {
    consider(Sequence(column, 'G'));
    if (fromColumn && *fromColumn < column) consider(Sequence(column - *fromColumn, 'C'));
    if (fromColumn && *fromColumn > column) consider(Sequence(*fromColumn - column, 'D'));
  }
  return best;
}

bool IsSingleByteGlyph(Byte code) { return GlyphUtf8(code).size() == 1; }

}  // namespace

bool Renderer::Window::Shows(int column, int row) const {
  return column > left && column <= left + ShownColumns() && row > top && row <= top + ShownRows();
}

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
    if (Bright(was) && !Bright(wanted)) AppendSgrPart(out, kNormalIntensity);
    if (ForegroundSgr(was) != ForegroundSgr(wanted)) AppendSgrPart(out, ForegroundSgr(wanted));
    if (BackgroundSgr(was) != BackgroundSgr(wanted)) AppendSgrPart(out, BackgroundSgr(wanted));
    if (Blinks(was) != Blinks(wanted)) AppendSgrPart(out, Blinks(wanted) ? 5 : 25);
  }
  out += 'm';
  attribute = wanted;
}

// The terminal's own colours, for what it blanks outside the grid; the next
// SetAttribute then sets all again.
void Renderer::Terminal::SetDefaultColours(std::string& out) {
  out += kDefaultColours;
  attribute.reset();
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
    cursorColumn.reset();
  }
}

bool Renderer::Terminal::FillGapTo(const Screen& screen, const Window& window, int column, int row,
                                   std::string& out) {
  if (cursorRow != row || !cursorColumn || *cursorColumn >= column || !attribute) return false;
  const int from = *cursorColumn;
  const auto moveSize = MoveBytes(cursorColumn, cursorRow, column, row).size();
  if (column - from >= static_cast<int>(moveSize)) return false;
  const auto gridCell = [&](int c) -> const Cell& {
    return screen.At(c + window.left, row + window.top);
  };
  for (int c = from; c < column; ++c) {
    const Cell& cell = gridCell(c);
    if (cell.attribute != *attribute || !IsSingleByteGlyph(cell.ch)) return false;
  }
  for (int c = from; c < column; ++c) Put(gridCell(c), c, row, window.columns, out);
  return true;
}

void Renderer::Terminal::Draw(const Screen& screen, const Window& window, std::string& out) {
  for (int row = 1; row <= window.ShownRows(); ++row) {
    for (int column = 1; column <= window.ShownColumns(); ++column) {
      const Cell& cell = screen.At(column + window.left, row + window.top);
      if (cells[Index(column, row)] == cell) continue;
      if (!FillGapTo(screen, window, column, row, out)) MoveTo(column, row, out);
      Put(cell, column, row, window.columns, out);
    }
  }
}

// Scrolls rows 1..regionRows up `count` times inside a scroll region, so that
// rows below it (in a taller terminal) stay. The rows that come in are blank
// in whatever colour the terminal chooses: unknown.
void Renderer::Terminal::ScrollUp(int count, int regionRows, std::string& out) {
  out += ScrollRegion(regionRows);
  out += CursorPosition(1, regionRows);
  out.append(static_cast<size_t>(count), '\n');
  out += kResetMargins;
  cursorColumn.reset();
  cursorRow.reset();
  const auto rowStart = [this](int row) {
    return cells.begin() + static_cast<std::ptrdiff_t>(Index(1, row));
  };
  std::copy(rowStart(1 + count), rowStart(regionRows + 1), rowStart(1));
  std::fill(rowStart(regionRows - count + 1), rowStart(regionRows + 1), std::nullopt);
}

// The same the other way: reverse index at the top margin.
void Renderer::Terminal::ScrollDown(int count, int regionRows, std::string& out) {
  out += ScrollRegion(regionRows);
  out += CursorPosition(1, 1);
  for (int i = 0; i < count; ++i) out += kReverseIndex;
  out += kResetMargins;
  cursorColumn.reset();
  cursorRow.reset();
  const auto rowStart = [this](int row) {
    return cells.begin() + static_cast<std::ptrdiff_t>(Index(1, row));
  };
  std::copy_backward(rowStart(1), rowStart(regionRows - count + 1), rowStart(regionRows + 1));
  std::fill(rowStart(1), rowStart(1 + count), std::nullopt);
}

void Renderer::SetWindowSize(int columns, int rows) {
  const Window was = window_;
  window_.columns = std::max(0, columns);
  window_.rows = std::max(0, rows);
  // The part shown stays where it was as far as the new size lets it.
  window_.left = std::clamp(was.left, 0, kColumns - window_.ShownColumns());
  window_.top = std::clamp(was.top, 0, kRows - window_.ShownRows());
  Invalidate();
  sizeKnown_ = true;
}

// Whatever made the terminal's contents unknown (a resize, even one back to
// the same size, or another program run while this one was stopped) may
// have left text around the grid as well.
void Renderer::Invalidate() {
  terminal_.Forget();
  aroundGridStale_ = sizeKnown_;
  cursorShown_.reset();
  cursorStyleStale_ = true;
}

void Renderer::StartSession(std::string& out, Start start) {
  out += SessionModes();
  if (start == Start::kModesOnly) return;
  terminal_.SetDefaultColours(out);
  out += kResetMargins;
  out += CursorPosition(1, std::max(1, window_.rows));
  out.append(static_cast<std::size_t>(window_.rows), '\n');
  terminal_.cursorColumn.reset();
  terminal_.cursorRow.reset();
  aroundGridStale_ = false;
}

bool Renderer::CursorInsideWindow(const Screen& screen) const {
  return window_.Shows(screen.CursorColumn(), screen.CursorRow());
}

int Renderer::FollowCursor(const Screen& screen) {
  if (window_.ShownColumns() == 0 || window_.ShownRows() == 0) return 0;
  const int column = screen.CursorColumn();
  const int row = screen.CursorRow();
  window_.left = std::clamp(window_.left, column - window_.ShownColumns(), column - 1);
  const int top = std::clamp(window_.top, row - window_.ShownRows(), row - 1);
  return top - std::exchange(window_.top, top);
}

void Renderer::Render(const Screen& screen, const ScreenEvents& events, std::string& out,
                      View view) {
  const int rowsMoved = view == View::kFollowsCursor ? FollowCursor(screen) : 0;
  const bool showCursor = screen.Cursor().visible && CursorInsideWindow(screen);
  if (!showCursor && cursorShown_ != false) {
    out += kHideCursor;
    cursorShown_ = false;
  }
  out.append(static_cast<size_t>(std::clamp(events.bells, 0, kMaxBells)), kBell);
  if (events.cleared || aroundGridStale_) EraseAroundGrid(out);
  DrawCells(screen, events.scrolls + rowsMoved, out);
  if (showCursor) PlaceCursor(screen, out);
}

// Right of column 80 line by line, below row 25 at once, in the terminal's
// own colours.
void Renderer::EraseAroundGrid(std::string& out) {
  aroundGridStale_ = false;
  const bool wider = window_.columns > kColumns;
  const bool taller = window_.rows > kRows;
  if (!wider && !taller) return;
  terminal_.SetDefaultColours(out);
  if (wider) {
    for (int row = 1; row <= window_.ShownRows(); ++row) {
      terminal_.MoveTo(kColumns + 1, row, out);
      out += kEraseToLineEnd;
    }
  }
  if (taller) {
    terminal_.MoveTo(1, kRows + 1, out);
    out += kEraseToScreenEnd;
  }
}

// Either scroll the terminal and repaint what came in, or repaint what
// changed; whichever writes fewer bytes. The terminal's rows move up when the
// grid scrolled or the part shown moved down.
void Renderer::DrawCells(const Screen& screen, int rowsMoved, std::string& out) {
  const int regionRows = window_.ShownRows();
  if (rowsMoved == 0 || std::abs(rowsMoved) >= regionRows || window_.columns == 0) {
    terminal_.Draw(screen, window_, out);
    return;
  }
  Terminal plain = terminal_;
  std::string plainBytes;
  plain.Draw(screen, window_, plainBytes);
  Terminal scrolled = terminal_;
  std::string scrolledBytes;
  // What comes in beside the grid in a wider window is blank in the colours
  // in force: the terminal's own ones, then.
  if (window_.columns > kColumns) scrolled.SetDefaultColours(scrolledBytes);
  if (rowsMoved > 0) {
    scrolled.ScrollUp(rowsMoved, regionRows, scrolledBytes);
  } else {
    scrolled.ScrollDown(-rowsMoved, regionRows, scrolledBytes);
  }
  scrolled.Draw(screen, window_, scrolledBytes);
  const bool scrollWins = scrolledBytes.size() < plainBytes.size();
  terminal_ = scrollWins ? scrolled : plain;
  out += scrollWins ? scrolledBytes : plainBytes;
}

void Renderer::PlaceCursor(const Screen& screen, std::string& out) {
  terminal_.MoveTo(screen.CursorColumn() - window_.left, screen.CursorRow() - window_.top, out);
  const CursorShape& shape = screen.Cursor();
  const bool startShape =
      shape.firstLine == CursorShape{}.firstLine && shape.lastLine == CursorShape{}.lastLine;
  const int style = shape.firstLine <= kLastBlockStartLine ? kBlockStyle : kUnderlineStyle;
  const bool neverSent = !cursorStyle_ && startShape;
  if (!neverSent && (cursorStyle_ != style || cursorStyleStale_)) {
    out += kCsi;
    AppendNumber(out, style);
    out += " q";
    cursorStyle_ = style;
    cursorStyleStale_ = false;
  }
  if (cursorShown_ != true) {
    out += kShowCursor;
    cursorShown_ = true;
  }
}

std::string Renderer::SessionEndBytes(const Screen& screen) const {
  std::string bytes(kResetMargins);
  if (CursorInsideWindow(screen)) {
    bytes += CursorPosition(screen.CursorColumn() - window_.left, screen.CursorRow() - window_.top);
  } else {
    bytes += CursorPosition(1, std::max(1, window_.ShownRows()));
    bytes += "\r\n";
  }
  bytes += kAutoWrapOn;
  bytes += screen.Cursor().visible ? kShowCursor : kHideCursor;
  return bytes;
}

}  // namespace console
