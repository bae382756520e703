/*
 * Runs a program's output through a libvterm terminal and reads the result back in PC terms:
 * glyphs, attribute bytes and 1-based positions. Feed parses the bytes, and during that call
 * libvterm reports cursor visibility, cursor shape, bells and scrolled-off lines to
 * VtermCallbacks, which stores them in the VtermScreen. Characters, colours and the cursor's
 * position are not stored but asked of libvterm at each query, so they show the state after the
 * last Feed or Resize. libvterm counts from 0; CellOf and the cursor getters convert.
 * DifferencesFrom puts all this together to compare the terminal with an expected screen.
 */
#include "tests/support/vterm_screen.h"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>
#include <string>

#include "console/cp852.h"

namespace {

constexpr int kMaxListed = 8;

// ANSI colour order is R-G-B, the PC's B-G-R: bits 0 and 2 trade places.
constexpr int SwapRedBlue(int index) {
  // The mask keeps bits 1 and 3, green and brightness. ANSI 12, bright blue, becomes 8 | 0 | 1 =
  // 9, the PC's bright blue.
  return (index & ~5) | ((index & 1) << 2) | ((index & 4) >> 2);
}

// The PC colour of an indexed 16-colour palette entry, if it is one.
std::optional<int> PcColor(const VTermColor& color, int limit) {
  if (!VTERM_COLOR_IS_INDEXED(&color)) return std::nullopt;
  // The terminal's default colours stand for no PC colour, even when they are stored as indexed
  // ones.
  if (VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color)) return std::nullopt;
  const int index = color.indexed.idx;
  // The background's limit is 8: its three bits sit in bits 4 to 6, and a fourth would run into
  // the blink bit. The swap keeps an index below 8 below 8, so testing first is enough.
  if (index >= limit) return std::nullopt;
  return SwapRedBlue(index);
}

// Blink is left out on purpose: a PC attribute can hold it, and AttributeOf puts it in bit 7.
// Callers for whom blink matters test it themselves.
bool HasNonPcAttributes(const VTermScreenCellAttrs& attrs) {
  return attrs.bold || attrs.underline || attrs.italic || attrs.reverse || attrs.strike ||
         attrs.font || attrs.dwl || attrs.dhl;
}


std::string Hex(unsigned value) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%X", value);
  return text.data();
}

std::string Describe(std::optional<console::Byte> attribute) {
  return attribute ? "0x" + Hex(*attribute) : std::string("none");
}

VTermScreenCell CellOf(VTerm* vt, int column, int row) {
  // Zeroed first, so a position for which libvterm fills nothing in reads as an empty cell of
  // width 0, which IsPlain rejects.
  VTermScreenCell cell{};
  vterm_screen_get_cell(vterm_obtain_screen(vt), VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

// The right half of a wide character comes through as the value -1, which is no character; code
// that builds text must drop it.
char32_t CharOf(const VTermScreenCell& cell) {
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

// Red on blue is ANSI 1 on 4, so PC 4 on 1: 4 | 0x10 = 0x14, or 0x94 when blinking. One colour
// without a PC equivalent is enough to give nothing.
std::optional<console::Byte> AttributeOf(const VTermScreenCell& cell) {
  if (HasNonPcAttributes(cell.attrs)) return std::nullopt;
  const std::optional<int> foreground = PcColor(cell.fg, 16);
  const std::optional<int> background = PcColor(cell.bg, 8);
  if (!foreground || !background) return std::nullopt;
  const int blink = cell.attrs.blink ? 0x80 : 0;
  return static_cast<console::Byte>(*foreground | (*background << 4) | blink);
}

// One character of single width, as a PC cell shows it.
bool IsPlain(const VTermScreenCell& cell) { return cell.width == 1 && cell.chars[1] == 0; }

VTermPos CursorOf(VTerm* vt) {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
  return pos;
}

}  // namespace

// Expects a real code point and does not check it. U+2550 takes the three-byte branch and gives E2
// 95 90.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The static functions that libvterm's C interface can call. Each one that keeps something gets
// the VtermScreen back from `user`, and friendship lets it write the private fields. Returning 1
// tells libvterm that the event was handled.
struct VtermCallbacks {
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VtermScreen*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        self->cursorVisible_ = value->boolean != 0;
        break;
      case VTERM_PROP_CURSORSHAPE:
        self->cursorShape_ = ShapeOf(value->number);
        break;
      default:
        break;
    }
    return 1;
  }

  static int Bell(void* user) {
    ++static_cast<VtermScreen*>(user)->bells_;
    return 1;
  }

  static int PushLine(int columns, const VTermScreenCell* cells, void* user) {
    // The cells belong to libvterm, so the line is turned into text of our own here, by the same
    // rules as RowText.
    std::string text;
    for (int i = 0; i < columns; ++i) {
      const char32_t c = CharOf(cells[i]);
      if (c != static_cast<char32_t>(-1)) AppendUtf8(text, c);
    }
    // For a line of blanks the search gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    static_cast<VtermScreen*>(user)->scrollback_.push_back(std::move(text));
    return 1;
  }

  // Answers to queries go nowhere: the tests look at the screen only.
  static void DropOutput(const char*, size_t, void*) {}

  static VtermScreen::Shape ShapeOf(int number) {
    switch (number) {
      case VTERM_PROP_CURSORSHAPE_BLOCK:
        return VtermScreen::Shape::kBlock;
      case VTERM_PROP_CURSORSHAPE_UNDERLINE:
        return VtermScreen::Shape::kUnderline;
      case VTERM_PROP_CURSORSHAPE_BAR_LEFT:
        return VtermScreen::Shape::kBar;
      default:
        return VtermScreen::Shape::kDefault;
    }
  }

  // libvterm keeps the pointer to this table rather than a copy, so it has to be static. No damage
  // callback is needed, since cells are read on demand.
  static constexpr VTermScreenCallbacks kScreen = {
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = SetTermProp,
      .bell = Bell,
      .resize = nullptr,
      .sb_pushline = PushLine,
      .sb_popline = nullptr,
  };
};

// libvterm takes rows before columns, the reverse of this class.
VtermScreen::VtermScreen(int columns, int rows)
    : vt_(vterm_new(rows, columns)), columns_(columns), rows_(rows) {
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, VtermCallbacks::DropOutput, nullptr);
  VTermScreen* screen = vterm_obtain_screen(vt_);
  // Set before the reset, so that what the reset announces reaches SetTermProp. libvterm holds on
  // to `this`, so the object must stay at its address.
  vterm_screen_set_callbacks(screen, &VtermCallbacks::kScreen, this);
  vterm_screen_reset(screen, 1);
  // The reset announces the default shape; "not asked for yet" is what counts.
  cursorShape_ = Shape::kDefault;
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

// The parser keeps its state between calls, so an escape sequence or a UTF-8 character may be
// split over two of them.
void VtermScreen::Feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(vterm_obtain_screen(vt_));
}

void VtermScreen::Resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(vt_, rows, columns);
  // Shrinking with written rows below the cursor, libvterm pushes rows off
  // the top and moves the cursor up as many rows, off the screen, where the
  // next character written crashes it. A terminal keeps its cursor on the
  // screen: back to the nearest cell.
  const VTermPos cursor = CursorOf(vt_);
  // The inner max keeps clamp's upper bound from falling below its lower one when a size is 0.
  const int row = std::clamp(cursor.row, 0, std::max(0, rows - 1));
  const int column = std::clamp(cursor.col, 0, std::max(0, columns - 1));
  if (row != cursor.row || column != cursor.col) {
    // The escape sequence counts from 1: a cursor at row -3 is clamped to 0 and sent as row 1.
    Feed("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H");
  }
}

char32_t VtermScreen::CharAt(int column, int row) const { return CharOf(CellOf(vt_, column, row)); }

std::optional<console::Byte> VtermScreen::AttributeAt(int column, int row) const {
  return AttributeOf(CellOf(vt_, column, row));
}

bool VtermScreen::BlankInDefaultColours(int column, int row) const {
  const VTermScreenCell cell = CellOf(vt_, column, row);
  // Blink needs its own test because HasNonPcAttributes passes it.
  return CharOf(cell) == U' ' && !HasNonPcAttributes(cell.attrs) && !cell.attrs.blink &&
         VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
}

std::string VtermScreen::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    const char32_t c = CharAt(column, row);
    if (c != static_cast<char32_t>(-1)) AppendUtf8(text, c);  // right half of a wide one
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// A 40x10 window asked for cell (50,12) gives left 10 and top 2, which puts the cell in its bottom
// right corner. A cell already within the first 40 columns and 10 rows gives 0 and 0.
VtermScreen::View ViewShowing(int columns, int rows, int column, int row) {
  const int shownColumns = std::min(console::kColumns, columns);
  const int shownRows = std::min(console::kRows, rows);
  return {std::max(0, column - shownColumns), std::max(0, row - shownRows)};
}

int VtermScreen::CursorColumn() const { return CursorOf(vt_).col + 1; }
int VtermScreen::CursorRow() const { return CursorOf(vt_).row + 1; }
bool VtermScreen::CursorVisible() const { return cursorVisible_; }

std::string VtermScreen::DifferencesFrom(const console::Screen& screen, View view) const {
  std::ostringstream out;
  int total = 0;
  // Counts past the limit without writing, so that the last line can say how many more there are.
  auto note = [&](const std::string& line) {
    if (total++ < kMaxListed) out << line << '\n';
  };
  // Only the overlap of grid and window is compared. With view.left 10 and 40 columns, grid
  // columns 11 to 50 are checked against terminal columns 1 to 40; terminal cells beyond the grid
  // are not looked at.
  const int lastRow = std::min(console::kRows, view.top + rows_);
  const int lastColumn = std::min(console::kColumns, view.left + columns_);
  for (int row = view.top + 1; row <= lastRow; ++row) {
    for (int column = view.left + 1; column <= lastColumn; ++column) {
      const console::Cell& want = screen.At(column, row);
      const char32_t wantGlyph = console::GlyphOf(want.ch);
      const VTermScreenCell cell = CellOf(vt_, column - view.left, row - view.top);
      const char32_t shown = CharOf(cell);
      const std::optional<console::Byte> attribute = AttributeOf(cell);
      // An attribute of nothing equals no wanted one, so even a blank in default colours counts as
      // a difference. IsPlain catches a combining mark, which CharOf does not see.
      if (shown == wantGlyph && attribute == want.attribute && IsPlain(cell)) continue;
      std::ostringstream line;
      line << '(' << column << ',' << row << "): want U+" << Hex(wantGlyph) << " in 0x"
           << Hex(want.attribute) << ", shows U+" << Hex(shown) << " in " << Describe(attribute);
      if (!IsPlain(cell)) line << " (wide or combined)";
      note(line.str());
    }
  }
  const int column = screen.CursorColumn();
  const int row = screen.CursorRow();
  const int shownColumn = column - view.left;
  const int shownRow = row - view.top;
  // A cursor outside the window is not checked at all, neither its place nor its visibility.
  if (shownColumn >= 1 && shownColumn <= columns_ && shownRow >= 1 && shownRow <= rows_) {
    const bool visible = screen.Cursor().visible;
    // The position counts only when both cursors are shown; a hidden cursor may stand elsewhere.
    if (visible != cursorVisible_) {
      note(std::string("cursor: want ") + (visible ? "shown" : "hidden") + ", is " +
           (cursorVisible_ ? "shown" : "hidden"));
    } else if (visible && (shownColumn != CursorColumn() || shownRow != CursorRow())) {
      // The view's offset is added back, so both positions are grid positions like those of the
      // cells.
      note("cursor: want (" + std::to_string(column) + "," + std::to_string(row) + "), is (" +
           std::to_string(CursorColumn() + view.left) + "," +
           std::to_string(CursorRow() + view.top) + ")");
    }
  }
  if (total > kMaxListed) out << "... " << total - kMaxListed << " more\n";
  return out.str();
}
