#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

struct VTerm;

// Appends the UTF-8 bytes of `c`.
void AppendUtf8(std::string& out, char32_t c);

// The part of the grid a terminal smaller than it shows: the grid columns
// hidden to its left and the rows hidden above it.
struct GridView {
  int left = 0;
  int top = 0;
};

// A terminal emulator (libvterm) that tests feed with a program's output, to
// see what a real terminal would show. Positions are 1-based, as on the PC.
class VtermScreen {
 public:
  // The cursor shapes a program can ask for with DECSCUSR; kDefault until it
  // asks.
  enum class Shape { kDefault, kBlock, kUnderline, kBar };

  VtermScreen(int columns, int rows);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(std::string_view bytes);
  void Resize(int columns, int rows);
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

  // The character shown in a cell (U+0020 for an empty one).
  char32_t CharAt(int column, int row) const;
  // The PC attribute that the cell's colours stand for, when both are
  // explicit colours of the 16-colour palette (background 0-7), with blink
  // in bit 7; nothing for the terminal's default colours or others, and
  // nothing when the cell has an attribute a PC cannot show (bold,
  // underline, italic, reverse, strike-through, another font).
  std::optional<console::Byte> AttributeAt(int column, int row) const;
  // True for an empty or blank cell in the terminal's default colours with
  // no other attribute: what an erase after `CSI 0m` leaves.
  bool BlankInDefaultColours(int column, int row) const;
  // A row as UTF-8, trailing blanks removed.
  std::string RowText(int row) const;

  int CursorColumn() const;
  int CursorRow() const;
  bool CursorVisible() const;
  Shape CursorShape() const { return cursorShape_; }
  // BEL characters received so far.
  int Bells() const { return bells_; }

  using View = GridView;

  // Empty when every cell of the 80x25 grid that lies inside this terminal
  // (seen through `view`) shows the screen's glyph in its attribute, and,
  // when the screen's cursor lies inside, the terminal's cursor is shown or
  // hidden as the screen's is and, if shown, stands where the screen has it;
  // otherwise a few lines naming the first differences, in grid positions.
  std::string DifferencesFrom(const console::Screen& screen, View view = {}) const;

  // The lines scrolled off the top into the scrollback, oldest first, as
  // RowText gives them.
  const std::vector<std::string>& Scrollback() const { return scrollback_; }

 private:
  VTerm* vt_ = nullptr;
  int columns_;
  int rows_;
  bool cursorVisible_ = true;
  Shape cursorShape_ = Shape::kDefault;
  int bells_ = 0;
  std::vector<std::string> scrollback_;
  friend struct VtermCallbacks;
};

// The part of the grid a window of columns x rows shows once it has moved
// from the top-left just enough to show grid cell (column, row).
VtermScreen::View ViewShowing(int columns, int rows, int column, int row);
