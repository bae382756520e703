#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace console {

// Turns the screen model into the bytes that make a terminal show it. Keeps a
// copy of what the terminal shows (the front) and writes only the cells that
// differ, with explicit cursor positioning and colours. The grid is drawn at
// the terminal's top-left, clipped to the window; cells outside it wait for
// the window to grow.
//
// The terminal is expected to have auto-wrap off (`CSI ?7l`); the renderer
// still never writes a character where a wrap could be pending. A visible
// model cursor outside the window hides the terminal's cursor until it is
// back inside.
class Renderer {
 public:
  // The window's size in cells. A change repaints everything at the next
  // Render.
  void SetWindowSize(int columns, int rows);
  // Forgets what the terminal shows: the next Render repaints every visible
  // cell and sends colours, cursor visibility and cursor shape again.
  void Invalidate();
  // Appends to `out` the bytes that bring the terminal to `screen`.
  void Render(const Screen& screen, const ScreenEvents& events, std::string& out);

 private:
  // What the terminal is known to show: cells (nothing where unknown), where
  // its cursor is, and the colours in force.
  struct Terminal {
    std::array<std::optional<Cell>, kColumns * kRows> cells;
    std::optional<int> cursorColumn;
    std::optional<int> cursorRow;
    std::optional<Byte> attribute;

    void Forget();
    void Draw(const Screen& screen, int windowColumns, int windowRows, std::string& out);
    void ScrollUp(int count, int regionRows, std::string& out);
    void MoveTo(int column, int row, std::string& out);
    void SetAttribute(Byte attribute, std::string& out);
    void Put(const Cell& cell, int column, int row, int windowColumns, std::string& out);
    // Writes the unchanged cells from the cursor up to `column` when that is
    // shorter than a move; false when it is not or cannot be done.
    bool FillGapTo(const Screen& screen, int column, int row, int windowColumns, std::string& out);
  };

  void DrawCells(const Screen& screen, int scrolls, std::string& out);
  void PlaceCursor(const Screen& screen, std::string& out);
  bool CursorInsideWindow(const Screen& screen) const;

  Terminal terminal_;
  int columns_ = kColumns;
  int rows_ = kRows;
  std::optional<bool> cursorShown_;
  // The DECSCUSR parameter last sent; nothing until the program first asks
  // for a shape other than the start one.
  std::optional<int> cursorStyle_;
  bool cursorStyleStale_ = false;
};

// The bytes that end the session's terminal modes at the normal end: scroll
// margins reset, the cursor at the model cursor, auto-wrap back on. Colours
// and cursor visibility stay as the program left them.
std::string SessionEndBytes(const Screen& screen);

// The bytes written when the shell gets the terminal back before the program
// meant to end (a crash, a fatal signal, a suspend): margins reset with the
// cursor saved and restored around it (the reset homes the cursor), auto-wrap
// on, cursor shown, the terminal's own colours. The cells stay as they are.
// A constant, so a signal handler may write it.
constexpr std::string_view CrashRestoreBytes() {
  return "\0337"       // save cursor (DECSC)
         "\x1b[r"      // full-screen scroll margins
         "\0338"       // restore cursor (DECRC)
         "\x1b[?7h"    // auto-wrap on
         "\x1b[?25h"   // show cursor
         "\x1b[0m";    // default colours, so the shell's text is not drawn black on black
}

}  // namespace console
