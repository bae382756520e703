#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace console {

// Turns the screen model into the bytes that make a terminal show it. Keeps a
// copy of what the terminal shows (the front) and writes only the cells that
// differ, with explicit cursor positioning and colours.
//
// The window looks onto the grid. One at least 80x25 shows the grid at its
// top-left and keeps the cells around it blank in the terminal's own colours.
// A smaller one shows a part of the grid, first from row 1, column 1; when
// the program waits for a key (View::kFollowsCursor) with the cursor outside
// that part, the part moves just enough to show the cursor, and stays there
// while the program draws, so an animation never makes the view jump.
//
// A session runs with auto-wrap off, which StartSession sets and
// SessionEndBytes takes back; the renderer still never writes a character
// where a wrap could be pending. A visible
// model cursor outside the part shown hides the terminal's cursor until it is
// back inside.
class Renderer {
 public:
  enum class View { kStays, kFollowsCursor };

  // The window's size in cells. Repaints everything at the next Render and,
  // but for the first size given, blanks the cells around the grid, as
  // Invalidate does.
  void SetWindowSize(int columns, int rows);
  // Forgets what the terminal shows: the next Render repaints every visible
  // cell, blanks the cells around the grid, and sends colours, cursor
  // visibility and cursor shape again.
  void Invalidate();
  // What the session finds where it starts: no window of its own to clear
  // (a widget that shows nothing yet, a file, a pipe), or a terminal's
  // window, whose lines go to its scrollback first.
  enum class Start { kModesOnly, kWindowScrolledAway };
  // The modes a session runs in (auto-wrap off): sent at its start, and
  // again when the terminal comes back after someone else had it.
  static constexpr std::string_view SessionModes() { return "\x1b[?7l"; }
  // Appends the first bytes of a session: its modes, then, for a terminal's
  // window, the lines the window shows scrolled into the terminal's
  // scrollback, as `clear` does in terminals that keep one, leaving the
  // window blank in its own colours.
  void StartSession(std::string& out, Start start);
  // Appends to `out` the bytes that bring the terminal to `screen`.
  void Render(const Screen& screen, const ScreenEvents& events, std::string& out,
              View view = View::kStays);
  // The bytes that end the session's terminal modes at the normal end:
  // scroll margins reset, auto-wrap back on, the cursor shown or hidden as
  // the program left it, at the model cursor when that is on the window,
  // else at the start of a fresh line below the part shown, so that what
  // the shell writes next covers nothing the program left visible. Colours
  // stay as the program left them.
  std::string SessionEndBytes(const Screen& screen) const;

  // The grid columns hidden left of the window and rows hidden above it.
  int HiddenColumns() const { return window_.left; }
  int HiddenRows() const { return window_.top; }

 private:
  // Which part of the grid the window shows: its size and the grid columns
  // and rows hidden to its left and above it.
  struct Window {
    int columns = kColumns;
    int rows = kRows;
    int left = 0;
    int top = 0;
    int ShownColumns() const { return std::min(kColumns, columns); }
    int ShownRows() const { return std::min(kRows, rows); }
    // Where grid cell (column, row) is on the terminal, if it is shown.
    bool Shows(int column, int row) const;
  };

  // What the terminal is known to show, in terminal cells (nothing where
  // unknown), where its cursor is, and the colours in force.
  struct Terminal {
    std::array<std::optional<Cell>, kColumns * kRows> cells;
    std::optional<int> cursorColumn;
    std::optional<int> cursorRow;
    std::optional<Byte> attribute;

    void Forget();
    void Draw(const Screen& screen, const Window& window, std::string& out);
    void ScrollUp(int count, int regionRows, std::string& out);
    void ScrollDown(int count, int regionRows, std::string& out);
    void MoveTo(int column, int row, std::string& out);
    void SetAttribute(Byte attribute, std::string& out);
    void SetDefaultColours(std::string& out);
    void Put(const Cell& cell, int column, int row, int windowColumns, std::string& out);
    // Writes the unchanged cells from the cursor up to `column` when that is
    // shorter than a move; false when it is not or cannot be done.
    bool FillGapTo(const Screen& screen, const Window& window, int column, int row,
                   std::string& out);
  };

  // Moves the part shown to take in the cursor; the rows it moved down by
  // (negative: up).
  int FollowCursor(const Screen& screen);
  void EraseAroundGrid(std::string& out);
  void DrawCells(const Screen& screen, int rowsMoved, std::string& out);
  void PlaceCursor(const Screen& screen, std::string& out);
  bool CursorInsideWindow(const Screen& screen) const;

  Terminal terminal_;
  Window window_;
  bool sizeKnown_ = false;
  // The cells around the grid may show something: blank them at the next Render.
  bool aroundGridStale_ = false;
  std::optional<bool> cursorShown_;
  // The DECSCUSR parameter last sent; nothing until the program first asks
  // for a shape other than the start one.
  std::optional<int> cursorStyle_;
  bool cursorStyleStale_ = false;
};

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
