// Judges one case of the terminal suite from what it recorded.
//
//   terminal_check screen PROGRAM KEYS COLUMNS ROWS CAPTURE EXIT [--lines] [--text-only]
//     What the window shows at the end (CAPTURE: the output a terminal was
//     sent, or with --lines a multiplexer's dump of its pane, one line per
//     row) against the program's grid that every suite expects after KEYS,
//     seen through a COLUMNS x ROWS window; the shell's "$ " prompt after
//     it; and the exit code EXIT. --text-only: the dump has no colours.
//
// Prints what it checked and every difference; exits 0 when there is none.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp852.h"
#include "tests/support/case_text.h"
#include "tests/support/expected_screens.h"
#include "tests/support/vterm_screen.h"

namespace {

using case_text::ReadFile;
using case_text::Unescape;
using console::Byte;
using console::Screen;

constexpr int kMostListed = 15;
constexpr std::string_view kPrompt = "$ ";

// The grid cell shown in the window's top left corner once the view has
// followed the cursor: it starts at 1,1 and moves just enough to show the
// cursor's row and column.
struct View {
  int left = 1;
  int top = 1;
};

View ViewFollowing(const Screen& grid, int columns, int rows) {
  return {std::max(1, grid.CursorColumn() - columns + 1), std::max(1, grid.CursorRow() - rows + 1)};
}

std::string Utf8(char32_t c) {
  std::string out;
  AppendUtf8(out, c);
  return out;
}

std::string Hex(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x", value);
  return text;
}

std::string DescribeAttribute(std::optional<Byte> attribute) {
  return attribute ? "0x" + Hex(*attribute) : std::string("default colours");
}

class Differences {
 public:
  // One difference, its parts written one after another.
  template <typename... Parts>
  void Note(const Parts&... parts) {
    if (count_++ >= kMostListed) return;
    out_ << "  ";
    (out_ << ... << parts) << '\n';
  }
  bool None() const { return count_ == 0; }
  std::string Text() const {
    std::string text = out_.str();
    if (count_ > kMostListed) text += "  ... " + std::to_string(count_ - kMostListed) + " more\n";
    return text;
  }

 private:
  std::ostringstream out_;
  int count_ = 0;
};

std::string WindowRowText(const VtermScreen& window, int row, int firstColumn, int lastColumn) {
  std::string text;
  for (int column = firstColumn; column <= lastColumn; ++column)
    text += Utf8(window.CharAt(column, row));
  return text;
}

struct ScreenCase {
  std::string program;
  std::string keys;
  int columns = 0;
  int rows = 0;
  std::string capture;
  int exitCode = 0;
  bool lines = false;
  bool textOnly = false;
};

// The grid's part in view, each cell as the grid has it; the cells beyond
// the grid blank in the terminal's default colours; the prompt where the
// grid's cursor was, since the terminal's cursor is left there.
void CompareWindow(const ScreenCase& run, const Screen& grid, const VtermScreen& window,
                   Differences& differences) {
  const View view = ViewFollowing(grid, run.columns, run.rows);
  const int promptColumn = grid.CursorColumn() - view.left + 1;
  const int promptRow = grid.CursorRow() - view.top + 1;
  for (int row = 1; row <= run.rows; ++row) {
    const int gridRow = view.top + row - 1;
    for (int column = 1; column <= run.columns; ++column) {
      const int gridColumn = view.left + column - 1;
      const bool inGrid = gridRow <= console::kRows && gridColumn <= console::kColumns;
      char32_t wantChar = U' ';
      std::optional<Byte> wantAttribute;
      if (inGrid) {
        const console::Cell& cell = grid.At(gridColumn, gridRow);
        wantChar = console::GlyphOf(cell.ch);
        wantAttribute = cell.attribute;
      }
      const bool prompt = row == promptRow && column >= promptColumn &&
                          column < promptColumn + static_cast<int>(kPrompt.size());
      if (prompt) {
        wantChar = static_cast<char32_t>(kPrompt[static_cast<std::size_t>(column - promptColumn)]);
        wantAttribute.reset();
      }
      const char32_t shownChar = window.CharAt(column, row);
      const std::optional<Byte> shownAttribute = window.AttributeAt(column, row);
      // A dump leaves out the colours of a blank; where its prompt has none, the
      // shell's own colours are not the program's to set.
      const bool checkAttribute = !run.textOnly && !prompt && !(run.lines && wantChar == U' ');
      if (shownChar == wantChar && (!checkAttribute || shownAttribute == wantAttribute)) continue;
      differences.Note("(", column, ",", row, ") grid (", gridColumn, ",", gridRow, "): want '",
                       Utf8(wantChar), "' in ", DescribeAttribute(wantAttribute), ", shows '",
                       Utf8(shownChar), "' in ", DescribeAttribute(shownAttribute));
    }
  }
  if (!run.lines) {
    const int wantColumn = promptColumn + static_cast<int>(kPrompt.size());
    if (window.CursorColumn() != wantColumn || window.CursorRow() != promptRow) {
      differences.Note("cursor: want (", wantColumn, ",", promptRow, ") after the prompt, is (",
                       window.CursorColumn(), ",", window.CursorRow(), ")");
    }
  }
}

// `script` puts a line of its own before what it recorded, and one after.
std::string WithoutScriptNotes(std::string capture) {
  if (capture.starts_with("Script started on ")) capture.erase(0, capture.find('\n') + 1);
  const std::size_t done = capture.rfind("\nScript done on ");
  if (done != std::string::npos) capture.resize(done);
  return capture;
}

// typing_timer's elapsed time as the window shows it on the result row,
// once the view has followed the cursor to where the program ends.
std::optional<expected_screens::Elapsed> ShownElapsed(const ScreenCase& run,
                                                      const VtermScreen& window) {
  const View view = ViewFollowing(expected_screens::FinalScreen("", {}), run.columns, run.rows);
  const int row = expected_screens::kResultRow - view.top + 1;
  if (row < 1) return std::nullopt;
  const int lastColumn = std::min(run.columns, console::kColumns);
  return expected_screens::ParseResultRow(WindowRowText(window, row, 1, lastColumn), lastColumn);
}

int CheckScreen(const ScreenCase& run) {
  const std::optional<std::string> keys = case_text::PcCodes(Unescape(run.keys));
  if (!keys) {
    std::cout << "keys not in code page 852: " << run.keys << "\n";
    return 1;
  }
  VtermScreen window(run.columns, run.rows);
  std::string capture = run.capture;
  if (run.lines) {
    // One line a row: the row's text, no line end after the last.
    std::string fed;
    for (char c : capture) {
      if (c == '\n')
        fed += "\r\n";
      else
        fed.push_back(c);
    }
    while (fed.ends_with("\r\n")) fed.resize(fed.size() - 2);
    capture = "\x1b[H" + fed;
  }
  window.Feed(WithoutScriptNotes(capture));
  std::cout << "window " << run.columns << "x" << run.rows << " shows:\n";
  for (int row = 1; row <= run.rows; ++row) std::cout << "  |" << window.RowText(row) << "\n";
  const std::optional<expected_screens::End> expected =
      expected_screens::EndAfterKeys(run.program, *keys, ShownElapsed(run, window));
  if (!expected) {
    std::cout << "differences:\n  no time taken on the result row\n";
    return 1;
  }
  Differences differences;
  if (run.exitCode != expected->exitCode) {
    differences.Note("exit code: want ", expected->exitCode, ", got ", run.exitCode);
  }
  CompareWindow(run, expected->screen, window, differences);
  if (differences.None()) {
    std::cout << "as expected\n";
    return 0;
  }
  std::cout << "differences:\n" << differences.Text();
  return 1;
}

int Usage() {
  std::cerr << "usage: terminal_check screen PROGRAM KEYS COLUMNS ROWS CAPTURE EXIT [--lines] "
               "[--text-only]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 7 && args[0] == "screen") {
    ScreenCase run{args[1],           args[2],           std::stoi(args[3]), std::stoi(args[4]),
                   ReadFile(args[5]), std::stoi(args[6])};
    for (std::size_t i = 7; i < args.size(); ++i) {
      if (args[i] == "--lines") run.lines = true;
      if (args[i] == "--text-only") run.textOnly = true;
    }
    return CheckScreen(run);
  }
  return Usage();
}
