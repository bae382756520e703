// Judges one case of the Windows console suite from what console_driver
// printed (run_windows.sh runs it under Wine).
//
//   windows_check screen PROGRAM KEYS OUTPUT
//     The last two windows OUTPUT dumped (the window kept open at the end,
//     and as it was left) and the exit code it gave, against the
//     screens every suite expects after KEYS ("\r" Enter, "\b" Backspace,
//     "\x03" Ctrl+C, letters as UTF-8): every glyph and attribute, the
//     cursor's place, whether it shows and its size.
//   windows_check frames PROGRAM KEYS OUTPUT
//     Every window dumped, in order, against the screens the program shows
//     on the way (effects_demo: every frame of its script): each one of
//     them, or a frame being drawn over the one before; then the end as
//     `screen` judges it.
//   windows_check break OUTPUT
//     The last window OUTPUT dumped after a break mid-animation: "^C" and a
//     line end where the cursor was, and exit code 255.
//   windows_check changes KEYS
//     For the figures: how many frames effects_demo's script shows after
//     KEYS, and how many cells each changed from the one before, in all
//     ("frames N changed CELLS"; the first frame counts every cell).
//
// Prints what it checked and every difference; exits 0 when there is none.

#include <array>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp852.h"
#include "tests/support/case_text.h"
#include "tests/support/expected_screens.h"
#include "tests/support/screen_check.h"

namespace {

using case_text::ReadFile;
using case_text::Unescape;
using console::Byte;
using console::kColumns;
using console::kRows;
using console::Screen;

// A console cursor's size is the percentage of the cell it fills; the PC's
// is a number of the cell's eight scan lines.
int CursorPercent(const console::CursorShape& shape) {
  return (shape.lastLine - shape.firstLine + 1) * 100 / 8;
}

// One dump of the console's window.
struct Dump {
  int bufferColumns = 0, bufferRows = 0, columns = 0, rows = 0;
  int cursorColumn = 0, cursorRow = 0;
  bool cursorShown = false;
  int cursorPercent = 0;
  std::vector<std::vector<std::pair<char32_t, Byte>>> cells;  // rows of cells
};

struct Output {
  std::vector<Dump> dumps;
  std::optional<int> exitCode;
};

Output ParseOutput(const std::string& text) {
  Output output;
  std::istringstream in(text);
  Dump* dump = nullptr;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string word;
    if (line.starts_with("@@screen")) {
      output.dumps.emplace_back();
      dump = &output.dumps.back();
      char x = 0;
      std::string at;
      fields >> word >> word >> dump->bufferColumns >> x >> dump->bufferRows >> word >>
          dump->columns >> x >> dump->rows;
    } else if (line.starts_with("@@cursor") && dump) {
      std::string shown;
      fields >> word >> dump->cursorColumn >> dump->cursorRow >> shown >> dump->cursorPercent;
      dump->cursorShown = shown == "shown";
    } else if (line.starts_with("@@exit ")) {
      if (line != "@@exit none") output.exitCode = std::stoi(line.substr(7));
    } else if (line.starts_with("@@")) {
      dump = nullptr;
    } else if (dump) {
      std::vector<std::pair<char32_t, Byte>> row;
      for (std::string cell; fields >> cell;) {
        const std::size_t dot = cell.find('.');
        if (dot == std::string::npos) continue;
        row.emplace_back(static_cast<char32_t>(std::stoul(cell.substr(0, dot), nullptr, 16)),
                         static_cast<Byte>(std::stoul(cell.substr(dot + 1), nullptr, 16)));
      }
      dump->cells.push_back(row);
    }
  }
  return output;
}

// The PC code each glyph shows; the blank is the space.
std::optional<Byte> CodeOfGlyph(char32_t glyph) {
  static const std::array<char32_t, 256> glyphs = [] {
    std::array<char32_t, 256> table{};
    for (int code = 0; code < 256; ++code) table[static_cast<std::size_t>(code)] = console::GlyphOf(static_cast<Byte>(code));
    return table;
  }();
  if (glyph == U' ') return Byte{' '};
  for (int code = 1; code < 256; ++code) {
    if (glyphs[static_cast<std::size_t>(code)] == glyph) return static_cast<Byte>(code);
  }
  return std::nullopt;
}

// The dump as the model's screen: its first 25 rows of 80 cells, the
// cursor's place; its shape is judged apart. Glyphs that are no PC code's
// are listed in `problems`.
Screen ScreenOf(const Dump& dump, std::string& problems) {
  Screen screen;
  for (int row = 1; row <= kRows && row <= static_cast<int>(dump.cells.size()); ++row) {
    const auto& cells = dump.cells[static_cast<std::size_t>(row - 1)];
    for (int column = 1; column <= kColumns && column <= static_cast<int>(cells.size());
         ++column) {
      const auto [glyph, attribute] = cells[static_cast<std::size_t>(column - 1)];
      const std::optional<Byte> code = CodeOfGlyph(glyph);
      if (!code) {
        problems += "cell " + std::to_string(column) + "," + std::to_string(row) +
                    ": U+" + std::to_string(static_cast<unsigned>(glyph)) + " is no PC glyph\n";
      }
      screen.Put(column, row, {code.value_or('?'), attribute});
    }
  }
  screen.MoveCursor(dump.cursorColumn, dump.cursorRow);
  return screen;
}

std::string ShapeDifference(const console::CursorShape& want, const Dump& dump) {
  const bool same = want.visible == dump.cursorShown &&
                    (!want.visible || CursorPercent(want) == dump.cursorPercent);
  if (same) return "";
  std::ostringstream out;
  out << "cursor: expected " << (want.visible ? "shown " + std::to_string(CursorPercent(want)) + " %"
                                              : std::string("hidden"))
      << ", got " << (dump.cursorShown ? "shown " : "hidden ") << dump.cursorPercent << " %\n";
  return out.str();
}

// Every difference of the dump from `want`: the window's size, every cell,
// the cursor's place and shape.
std::string Differences(const Screen& want, const Dump& dump) {
  std::string problems;
  if (dump.columns != kColumns || dump.rows != kRows) {
    problems += "window " + std::to_string(dump.columns) + "x" + std::to_string(dump.rows) +
                ", expected 80x25\n";
  }
  Screen shown = ScreenOf(dump, problems);
  shown.SetCursorShape(want.Cursor());
  return problems + screen_check::Differences(want, shown) + ShapeDifference(want.Cursor(), dump);
}

std::string RowCodes(const Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= kColumns; ++column) {
    text.push_back(static_cast<char>(screen.At(column, row).ch));
  }
  return text;
}

void PrintDump(const Dump& dump) {
  std::string ignored;
  const Screen screen = ScreenOf(dump, ignored);
  std::cout << "buffer " << dump.bufferColumns << "x" << dump.bufferRows << ", window "
            << dump.columns << "x" << dump.rows << ", cursor " << dump.cursorColumn << ","
            << dump.cursorRow << " " << (dump.cursorShown ? "shown " : "hidden ")
            << dump.cursorPercent << " %\n";
  for (int row = 1; row <= kRows; ++row) {
    std::string utf8;
    for (int column = 1; column <= kColumns; ++column) {
      utf8 += console::GlyphUtf8(screen.At(column, row).ch);
    }
    std::cout << "  |" << utf8 << "\n";
  }
}

struct Case {
  std::string program;
  std::string keys;
  Output output;
};

std::optional<Case> ReadCase(char** argv) {
  const std::optional<std::string> keys = case_text::PcCodes(Unescape(argv[3]));
  if (!keys) {
    std::cout << "keys not in code page 852: " << argv[3] << "\n";
    return std::nullopt;
  }
  Case read{argv[2], *keys, ParseOutput(ReadFile(argv[4]))};
  if (read.output.dumps.empty()) {
    std::cout << "the driver dumped no window\n";
    return std::nullopt;
  }
  return read;
}

int CheckEnd(const Case& run) {
  const Dump& last = run.output.dumps.back();
  std::string ignored;
  const Screen shown = ScreenOf(last, ignored);
  std::cout << run.program << ": exit "
            << (run.output.exitCode ? std::to_string(*run.output.exitCode) : "none") << "\n";
  PrintDump(last);
  const std::optional<expected_screens::End> expected = expected_screens::EndAfterKeys(
      run.program, run.keys,
      expected_screens::ParseResultRow(RowCodes(shown, expected_screens::kResultRow), kColumns));
  if (!expected) {
    std::cout << "no result line on row " << expected_screens::kResultRow << "\n";
    return 1;
  }
  // The window kept open at the end and the one left once it closed are
  // each the program's last screen.
  const std::size_t count = run.output.dumps.size();
  std::string differences;
  for (std::size_t i = count < 2 ? 0 : count - 2; i < count && differences.empty(); ++i) {
    differences = Differences(expected->screen, run.output.dumps[i]);
    if (!differences.empty() && i + 1 < count) {
      std::cout << "window " << i + 1 << " of " << count << ":\n";
      PrintDump(run.output.dumps[i]);
    }
  }
  if (!differences.empty()) std::cout << differences;
  const bool exitRight = run.output.exitCode == expected->exitCode;
  if (!exitRight) std::cout << "want exit " << expected->exitCode << "\n";
  return differences.empty() && exitRight ? 0 : 1;
}

// True when each cell of the dump is that of `from` or of `to`: `to` being
// written over `from`.
bool Between(const Screen& from, const Screen& to, const Dump& dump) {
  std::string problems;
  const Screen shown = ScreenOf(dump, problems);
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const console::Cell& cell = shown.At(column, row);
      if (!(cell == from.At(column, row)) && !(cell == to.At(column, row))) return false;
    }
  }
  return problems.empty();
}

int CheckFrames(const Case& run) {
  const std::vector<Screen> frames = expected_screens::ScriptScreens(run.keys).frames;
  std::size_t at = 0;  // the frame the last dump matched
  int matched = 0, drawing = 0;
  for (std::size_t i = 0; i < run.output.dumps.size(); ++i) {
    const Dump& dump = run.output.dumps[i];
    std::size_t next = at;
    while (next < frames.size() && !Differences(frames[next], dump).empty()) ++next;
    if (next < frames.size()) {
      at = next;
      ++matched;
      continue;
    }
    if (at + 1 < frames.size() && Between(frames[at], frames[at + 1], dump)) {
      ++drawing;
      continue;
    }
    std::cout << "window " << i + 1 << " of " << run.output.dumps.size()
              << " is no frame of the script after frame " << at + 1 << ":\n";
    PrintDump(dump);
    std::cout << "the next frame differs so:\n"
              << Differences(frames[std::min(at + 1, frames.size() - 1)], dump);
    return 1;
  }
  std::cout << run.output.dumps.size() << " windows read: " << matched << " whole frames, "
            << drawing << " while a frame was being drawn; the script has " << frames.size()
            << " frames, the last one seen was frame " << at + 1 << "\n";
  return CheckEnd(run);
}

int CheckBreak(const std::string& path) {
  const Output output = ParseOutput(ReadFile(path));
  if (output.dumps.empty()) {
    std::cout << "the driver dumped no window\n";
    return 1;
  }
  const Dump& last = output.dumps.back();
  std::string ignored;
  const Screen shown = ScreenOf(last, ignored);
  PrintDump(last);
  bool ok = true;
  // "^C" ends the row above the cursor, which stands at its start.
  const int row = shown.CursorRow() - 1;
  const std::string above = row >= 1 ? RowCodes(shown, row) : "";
  const std::size_t end = above.find_last_not_of(' ');
  if (shown.CursorColumn() != 1 || end == std::string::npos || end < 1 ||
      above.compare(end - 1, 2, "^C") != 0) {
    std::cout << "no \"^C\" and line end before the cursor at " << int(shown.CursorColumn()) << ","
              << int(shown.CursorRow()) << "\n";
    ok = false;
  }
  std::cout << "exit " << (output.exitCode ? std::to_string(*output.exitCode) : "none") << "\n";
  if (output.exitCode != console::kBreakExitCode) {
    std::cout << "want exit " << console::kBreakExitCode << "\n";
    ok = false;
  }
  return ok ? 0 : 1;
}

int PrintChanges(const char* keys) {
  const std::optional<std::string> codes = case_text::PcCodes(Unescape(keys));
  if (!codes) return 2;
  const std::vector<Screen> frames = expected_screens::ScriptScreens(*codes).frames;
  long changed = 0;
  const Screen* before = nullptr;
  for (const Screen& frame : frames) {
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        if (!before || !(before->At(column, row) == frame.At(column, row))) ++changed;
      }
    }
    before = &frame;
  }
  std::cout << "frames " << frames.size() << " changed " << changed << "\n";
  return 0;
}

int Usage() {
  std::cerr << "usage: windows_check screen|frames PROGRAM KEYS OUTPUT\n"
               "       windows_check break OUTPUT\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "break" && argc == 3) return CheckBreak(argv[2]);
  if (mode == "changes" && argc == 3) return PrintChanges(argv[2]);
  if (argc != 5 || (mode != "screen" && mode != "frames")) return Usage();
  const std::optional<Case> run = ReadCase(argv);
  if (!run) return 1;
  return mode == "screen" ? CheckEnd(*run) : CheckFrames(*run);
}
