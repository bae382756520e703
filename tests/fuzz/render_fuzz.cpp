// Draws random sequences of screen operations through the renderer into a
// terminal emulator (libvterm) and checks after every Render that the
// emulator shows the grid: each cell inside the window has the cell's glyph
// in its colours, the cursor is where the grid has it (or hidden when that is
// outside the window), and rows below the grid in a taller window stay as
// they were.
//
// Input layout: the first byte chooses auto-wrap off (even) or on (odd) in
// the emulator; then operations, each an opcode byte and its operands (taken
// as zeros past the end of the input). The input ends with a final Render.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "console/terminal/renderer.h"
#include "console/screen.h"
#include "tests/support/vterm_screen.h"

namespace {

using console::Byte;
using console::kColumns;
using console::kRows;

constexpr int kMaxWindowColumns = 120;
constexpr int kMaxWindowRows = 40;

class Input {
 public:
  explicit Input(std::span<const Byte> bytes) : bytes_(bytes) {}
  bool Done() const { return at_ >= bytes_.size(); }
  Byte Next() { return at_ < bytes_.size() ? bytes_[at_++] : Byte{0}; }

 private:
  std::span<const Byte> bytes_;
  std::size_t at_ = 0;
};

class Session {
 public:
  explicit Session(bool autoWrapOn) : autoWrapOn_(autoWrapOn), vt_(kColumns, kRows) { SetModes(); }

  void Apply(Byte opcode, Input& in) {
    switch (opcode % 13) {
      case 0:
      case 1:
        screen_.Write(in.Next());
        break;
      case 2:
        for (int n = in.Next() % 64; n > 0; --n) screen_.Write(in.Next());
        break;
      case 3:
        screen_.MoveCursor(in.Next() % (kColumns + 4) - 1, in.Next() % (kRows + 4) - 1);
        break;
      case 4:
        screen_.SetAttribute(in.Next());
        break;
      case 5:
        screen_.Clear();
        break;
      case 6: {
        const Byte first = in.Next();
        screen_.SetCursorShape({first < 8, static_cast<Byte>(first % 8), in.Next()});
        break;
      }
      case 7:
        for (int n = in.Next() % 30; n > 0; --n) screen_.NewLine();
        break;
      case 8:
        screen_.Put(in.Next() % kColumns + 1, in.Next() % kRows + 1, {in.Next(), in.Next()});
        break;
      case 9:
        Resize(in.Next() % kMaxWindowColumns + 1, in.Next() % kMaxWindowRows + 1);
        break;
      case 10:
        Suspend();
        break;
      default:
        Render();
    }
  }

  void Render() {
    std::string out;
    renderer_.Render(screen_, screen_.TakeEvents(), out);
    vt_.Feed(out);
    Check();
  }

 private:
  // The terminal device turns auto-wrap off; the renderer must not need it.
  void SetModes() {
    if (!autoWrapOn_) vt_.Feed("\x1b[?7l");
  }

  void Resize(int columns, int rows) {
    vt_.Resize(columns, rows);
    renderer_.SetWindowSize(columns, rows);
    below_.clear();
    for (int row = kRows + 1; row <= rows; ++row) below_.push_back(vt_.RowText(row));
  }

  // What a stop and continue does: the shell writes over the screen, the
  // device sets its modes again and the renderer forgets what it knew.
  void Suspend() {
    vt_.Feed("\x1b[0m\x1b[?25h\x1b[1;1H$ fg\r\n");
    SetModes();
    renderer_.Invalidate();
    for (int row = kRows + 1; row <= vt_.Rows(); ++row) {
      below_[static_cast<std::size_t>(row - kRows - 1)] = vt_.RowText(row);
    }
  }

  void Check() const {
    std::string problems = vt_.DifferencesFrom(screen_);
    const bool cursorInside =
        screen_.CursorColumn() <= vt_.Columns() && screen_.CursorRow() <= vt_.Rows();
    if (!cursorInside && vt_.CursorVisible()) problems += "cursor outside the window shown\n";
    for (int row = kRows + 1; row <= vt_.Rows(); ++row) {
      if (vt_.RowText(row) != below_[static_cast<std::size_t>(row - kRows - 1)]) {
        problems += "row " + std::to_string(row) + " below the grid changed\n";
      }
    }
    if (problems.empty()) return;
    std::fprintf(stderr, "window %dx%d\n%s", vt_.Columns(), vt_.Rows(), problems.c_str());
    std::abort();
  }

  bool autoWrapOn_;
  console::Screen screen_;
  console::Renderer renderer_;
  VtermScreen vt_;
  std::vector<std::string> below_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in({data, size});
  Session session((in.Next() & 1) != 0);
  session.Render();
  while (!in.Done()) session.Apply(in.Next(), in);
  session.Render();
  return 0;
}
