// The programs in windows other than 80x25: what a whole run writes in each,
// and what moving the part of the grid a small window shows costs against
// drawing that part again.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "bench/figures.h"
#include "bench/logged_run.h"
#include "bench/sections.h"
#include "console/screen.h"
#include "console/protocol/renderer.h"
#include "tests/support/pty_driver.h"

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kWait{30'000};

struct Size {
  int columns;
  int rows;
};

std::string Name(Size size) {
  return std::to_string(size.columns) + "x" + std::to_string(size.rows);
}

// Starts the program, waits for `firstText` in its output (a small window may
// not show it), types `keys` ahead, and counts what reached the terminal up
// to its end.
std::optional<std::size_t> WholeRunBytes(const std::string& path, Size size,
                                         std::string_view firstText, std::string_view keys) {
  PtyProgram program(path, {.columns = size.columns, .rows = size.rows});
  const auto written = [&](const VtermScreen&) {
    return program.Output().find(firstText) != std::string::npos;
  };
  if (!program.WaitFor(written, kWait)) return std::nullopt;
  if (!program.Send(keys)) return std::nullopt;
  if (program.WaitExit(kWait) != 0) return std::nullopt;
  return program.Output().size();
}

void PrintWholeRuns() {
  Table table("Bytes of a whole run by window size (Enter typed ahead at the first key wait)",
              {"window", "typing_timer", "effects_demo"});
  const Size sizes[] = {{80, 25}, {80, 24}, {100, 30}, {60, 20}, {80, 10}, {80, 3}};
  for (Size size : sizes) {
    const auto typing = WholeRunBytes(Paths().typingTimer, size, "Wpisz", "abc\r");
    const auto effects = WholeRunBytes(Paths().effectsDemo, size, "Nacisnij", "\r\r");
    table.Add({Name(size), typing ? Count(*typing) : "-", effects ? Count(*effects) : "-"});
  }
  table.Note(
      "Both include the start, which scrolls the lines the window showed into the scrollback.");
  table.Print();
}

// A screen full of distinct text, as the renderer sees the worst case.
console::Screen FullScreen() {
  console::Screen screen;
  for (int row = 1; row <= console::kRows; ++row) {
    screen.MoveCursor(1, row);
    screen.SetAttribute(static_cast<console::Byte>(0x07 + (row % 4) * 0x10));
    for (int column = 1; column < console::kColumns; ++column) {
      screen.Write(static_cast<console::Byte>('A' + (row + column) % 26));
    }
  }
  screen.TakeEvents();
  return screen;
}

std::size_t RenderBytes(console::Renderer& renderer, const console::Screen& screen,
                        console::Renderer::View view) {
  std::string out;
  renderer.Render(screen, console::ScreenEvents{}, out, view);
  return out.size();
}

void PrintViewMoves() {
  Table table("Moving the part a small window shows, a screen full of text (renderer alone)",
              {"window", "rows moved", "down: bytes", "up: bytes", "repaint: bytes"});
  for (int rows : {24, 22, 18, 13}) {
    console::Screen screen = FullScreen();
    console::Renderer renderer;
    renderer.SetWindowSize(console::kColumns, rows);
    screen.MoveCursor(1, 1);
    RenderBytes(renderer, screen, console::Renderer::View::kStays);
    screen.MoveCursor(1, console::kRows);
    const std::size_t down = RenderBytes(renderer, screen, console::Renderer::View::kFollowsCursor);
    screen.MoveCursor(1, 1);
    const std::size_t up = RenderBytes(renderer, screen, console::Renderer::View::kFollowsCursor);
    renderer.Invalidate();
    const std::size_t repaint = RenderBytes(renderer, screen, console::Renderer::View::kStays);
    table.Add({Name({console::kColumns, rows}),
               Count(static_cast<std::size_t>(console::kRows - rows)), Count(down), Count(up),
               Count(repaint)});
  }
  table.Note("A move scrolls the window and draws the rows that come in, or draws the part again,");
  table.Note("whichever is fewer bytes.");
  table.Print();
}

}  // namespace

bool ReportWindows() {
  PrintViewMoves();
  PrintWholeRuns();
  return true;
}
