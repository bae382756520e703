// Draws random sequences of screen operations through the renderer into a
// terminal emulator (libvterm) and checks after every Render that the
// emulator shows the grid through the part a smaller window shows: each cell
// inside the window has the cell's glyph in its colours, the cursor is where
// the grid has it (or hidden when that is outside the part shown), and the
// cells beside and below the grid in a larger window are blank in the
// terminal's own colours, whatever a resize or a continue left there. Some Renders are those before
// a key wait, which move the part shown.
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

#include "console/protocol/renderer.h"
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
  explicit Session(bool autoWrapOn) : autoWrapOn_(autoWrapOn), vt_(kColumns, kRows) {
    SetModes();
    renderer_.SetWindowSize(kColumns, kRows);  // as the device does at the start
  }

  void Apply(Byte opcode, Input& in) {
    switch (opcode % 14) {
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
      case 11:
        Render(console::Renderer::View::kFollowsCursor);
        break;
      default:
        Render();
    }
  }

  void Render(console::Renderer::View view = console::Renderer::View::kStays) {
    std::string out;
    renderer_.Render(screen_, screen_.TakeEvents(), out, view);
    vt_.Feed(out);
    Check();
  }

 private:
  // The terminal device turns auto-wrap off; the renderer must not need it.
  void SetModes() {
    if (!autoWrapOn_) vt_.Feed("\x1b[?7l");
  }

  // After a resize a terminal may show anything anywhere: here, letters in
  // colours of their own. A report of the same size may follow a resize and
  // back that the program never saw: the renderer blanks around the grid
  // all the same.
  void Resize(int columns, int rows) {
    vt_.Resize(columns, rows);
    renderer_.SetWindowSize(columns, rows);
    std::string scribble = "\x1b[0;35;43m";
    for (int row = 1; row <= rows; ++row) {
      scribble += "\x1b[" + std::to_string(row) + ";1H" +
                  std::string(static_cast<std::size_t>(columns), '#');
    }
    vt_.Feed(scribble + "\x1b[0m");
  }

  // What a stop and continue does: the shell writes over the screen, below
  // the grid too, the device sets its modes again and the renderer forgets
  // what it knew, what the shell wrote around the grid included.
  void Suspend() {
    vt_.Feed("\x1b[0m\x1b[?25h\x1b[1;1H$ fg\r\n\x1b[" + std::to_string(vt_.Rows()) +
             ";1H[1]+ Stopped");
    SetModes();
    renderer_.Invalidate();
  }

  bool AroundGridBlank() const {
    for (int row = 1; row <= vt_.Rows(); ++row) {
      for (int column = 1; column <= vt_.Columns(); ++column) {
        if ((column > kColumns || row > kRows) && !vt_.BlankInDefaultColours(column, row)) {
          return false;
        }
      }
    }
    return true;
  }

  void Check() const {
    const VtermScreen::View view{renderer_.HiddenColumns(), renderer_.HiddenRows()};
    std::string problems = vt_.DifferencesFrom(screen_, view);
    const int shownColumn = screen_.CursorColumn() - view.left;
    const int shownRow = screen_.CursorRow() - view.top;
    const bool cursorInside =
        shownColumn >= 1 && shownColumn <= vt_.Columns() && shownRow >= 1 && shownRow <= vt_.Rows();
    if (!cursorInside && vt_.CursorVisible()) problems += "cursor outside the window shown\n";
    if (!AroundGridBlank()) problems += "not blank around the grid\n";
    if (problems.empty()) return;
    std::fprintf(stderr, "window %dx%d\n%s", vt_.Columns(), vt_.Rows(), problems.c_str());
    std::abort();
  }

  bool autoWrapOn_;
  console::Screen screen_;
  console::Renderer renderer_;
  VtermScreen vt_;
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
