#pragma once

#include <string>

#include "console/screen.h"

namespace console {

// Turns the screen model into the bytes that make a terminal show it. Keeps a
// copy of what the terminal shows (the front) and writes only the cells that
// differ, with explicit cursor positioning and colours. The grid is drawn at
// the terminal's top-left, clipped to the window; cells outside it wait for
// the window to grow.
class Renderer {
 public:
  // The window's size in cells. A change repaints everything at the next
  // Render.
  void SetWindowSize(int columns, int rows);
  // Forgets what the terminal shows: the next Render repaints every visible cell.
  void Invalidate();
  // Appends to `out` the bytes that bring the terminal to `screen`.
  void Render(const Screen& screen, const ScreenEvents& events, std::string& out);
};

}  // namespace console
