#include "console/protocol/renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/vterm_screen.h"

namespace {

using console::Byte;
using console::Cell;
using console::CursorShape;
using console::kColumns;
using console::kRows;
using console::Screen;
using GridView = VtermScreen::View;
using Shape = VtermScreen::Shape;
using View = console::Renderer::View;
using Start = console::Renderer::Start;

constexpr std::string_view kAutoWrapOff = "\x1b[?7l";

// What the terminal showed before the program: shell output in colours of
// its own, on every row, so that a cell the renderer forgets shows up.
std::string ShellLeftovers(int columns, int rows) {
  std::string bytes = "\x1b[1;31;44m";
  for (int row = 1; row <= rows; ++row) {
    bytes += "\x1b[" + std::to_string(row) + ";1H";
    for (int column = 1; column <= columns; ++column) {
      bytes += static_cast<char>('a' + (row + column) % 26);
    }
  }
  return bytes + "\x1b[0m\x1b[1;1H";
}

void WriteText(Screen& screen, std::string_view text) {
  for (char c : text) screen.Write(static_cast<Byte>(c));
}

// A screen full of distinct rows in a few colours.
void FillWithText(Screen& screen) {
  for (int row = 1; row <= kRows; ++row) {
    screen.MoveCursor(1, row);
    screen.SetAttribute(static_cast<Byte>(0x07 + (row % 4) * 0x10));
    std::string text = "Wiersz " + std::to_string(row) + ": ";
    for (int column = static_cast<int>(text.size()); column < kColumns - 1; ++column) {
      text += static_cast<char>('A' + (column + row) % 26);
    }
    WriteText(screen, text);
  }
  screen.MoveCursor(1, 1);
  screen.SetAttribute(console::kStartAttribute);
}

// A program's screen, the renderer and the terminal emulator it draws into.
struct Rig {
  explicit Rig(int columns = kColumns, int rows = kRows, bool autoWrapOff = true)
      : vt(columns, rows) {
    vt.Feed(ShellLeftovers(columns, rows));
    if (autoWrapOff) vt.Feed(kAutoWrapOff);
    renderer.SetWindowSize(columns, rows);
  }

  // Renders what changed, feeds it to the emulator; the number of bytes.
  size_t Present(View view = View::kStays) {
    std::string out;
    renderer.Render(screen, screen.TakeEvents(), out, view);
    vt.Feed(out);
    return out.size();
  }
  // As before a key wait: the part shown moves to the cursor.
  size_t PresentForKey() { return Present(View::kFollowsCursor); }

  void ResizeWindow(int columns, int rows) {
    vt.Resize(columns, rows);
    renderer.SetWindowSize(columns, rows);
  }

  std::string Differences() const { return vt.DifferencesFrom(screen); }
  // Seen through the part of the grid the renderer says it shows.
  std::string DifferencesInView() const {
    return vt.DifferencesFrom(screen, {renderer.HiddenColumns(), renderer.HiddenRows()});
  }

  Screen screen;
  console::Renderer renderer;
  VtermScreen vt;
};

struct Size {
  int columns;
  int rows;
};

std::string Name(Size size) {
  return std::to_string(size.columns) + "x" + std::to_string(size.rows);
}

TEST(RendererTest, FirstPaintCoversWhatTheTerminalShowed) {
  const Size sizes[] = {{80, 25}, {100, 30}, {40, 10}, {80, 1}, {1, 25}};
  for (Size size : sizes) {
    for (bool text : {false, true}) {
      Rig rig(size.columns, size.rows);
      if (text) FillWithText(rig.screen);
      rig.Present();
      EXPECT_EQ(rig.Differences(), "") << Name(size) << (text ? " text" : " blank");
    }
  }
}

TEST(RendererTest, OnlyTheGridIsDrawnInATallerWiderTerminal) {
  Rig rig(100, 30);
  const std::string below = rig.vt.RowText(27);
  const std::string beside = rig.vt.RowText(3).substr(80);
  FillWithText(rig.screen);
  rig.Present();
  EXPECT_EQ(rig.Differences(), "");
  EXPECT_EQ(rig.vt.RowText(27), below);
  EXPECT_EQ(rig.vt.RowText(3).substr(80), beside);
}

TEST(RendererTest, PresentingAnUnchangedScreenWritesNothing) {
  struct Case {
    const char* name;
    Size size;
    std::function<void(Screen&)> setUp;
  };
  const Case cases[] = {
      {"blank", {80, 25}, [](Screen&) {}},
      {"text", {80, 25}, FillWithText},
      {"hidden cursor",
       {80, 25},
       [](Screen& s) {
         s.SetCursorShape({false, 32, 0});
       }},
      {"block cursor",
       {80, 25},
       [](Screen& s) {
         s.SetCursorShape({true, 0, 7});
       }},
      {"cursor in the corner", {80, 25}, [](Screen& s) { s.MoveCursor(80, 25); }},
      {"after a scroll",
       {80, 25},
       [](Screen& s) {
         FillWithText(s);
         s.MoveCursor(80, 25);
         WriteText(s, "xy");
       }},
      {"polish letters last", {80, 25}, [](Screen& s) { WriteText(s, "\xA5\x86\xA9"); }},
      {"cursor outside a small window", {40, 10}, [](Screen& s) { s.MoveCursor(50, 20); }},
      {"taller window", {100, 30}, FillWithText},
  };
  for (const Case& c : cases) {
    Rig rig(c.size.columns, c.size.rows);
    rig.Present();
    c.setUp(rig.screen);
    rig.Present();
    EXPECT_EQ(rig.Present(), 0u) << c.name;
    EXPECT_EQ(rig.Differences(), "") << c.name;
  }
}

TEST(RendererTest, EchoOfATypedKeyIsShort) {
  constexpr Byte kPromptAttribute = 0x1E;
  constexpr Byte kFieldAttribute = 0x70;
  constexpr std::string_view kPrompt = "Napisz cos: ab";
  struct Case {
    const char* name;
    int promptColumn;
    std::function<void(Screen&)> type;
  };
  const Case cases[] = {
      {"letter", 5, [](Screen& s) { s.Write('a'); }},
      {"polish letter", 5, [](Screen& s) { s.Write(0xA5); }},
      {"rub out", 5,
       [](Screen& s) {
         s.Write(8);
         s.Write(' ');
         s.Write(8);
       }},
      {"letter in another colour", 5,
       [](Screen& s) {
         s.SetAttribute(kFieldAttribute);
         s.Write('b');
       }},
      {"letter in the last column", kColumns + 1 - static_cast<int>(kPrompt.size()),
       [](Screen& s) { s.Write('c'); }},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.screen.MoveCursor(c.promptColumn, 6);
    rig.screen.SetAttribute(kPromptAttribute);
    WriteText(rig.screen, kPrompt);
    rig.Present();
    c.type(rig.screen);
    EXPECT_LE(rig.Present(), 16u) << c.name;
    EXPECT_EQ(rig.Differences(), "") << c.name;
  }
}

// Unchanged cells between two changed ones are written again when that is
// shorter than a move, and only then.
TEST(RendererTest, ShortGapsAreRewrittenLongOnesSkipped) {
  struct Case {
    int gap;
    Byte gapAttribute;
    size_t gapBytes;  // the gap rewritten, or a move over it
  };
  constexpr Byte kA = console::kStartAttribute;
  // clang-format off
  const Case cases[] = {
      {1, kA, 1},
      {2, kA, 2},
      {3, kA, 3},
      {4, kA, 4},
      {5, kA, 4},
      {7, kA, 4},
      {10, kA, 5},
      {50, kA, 5},
      {2, 0x1F, 4},  // gap in other colours: a move is shorter
  };
  // clang-format on
  for (const Case& c : cases) {
    Rig rig;
    for (int column = 10; column < 10 + c.gap + 2; ++column) {
      rig.screen.Put(column, 5, Cell{'-', c.gapAttribute});
    }
    rig.screen.MoveCursor(1, 20);
    rig.Present();
    rig.screen.Put(10, 5, Cell{'x', kA});
    rig.screen.Put(10 + c.gap + 1, 5, Cell{'y', kA});
    // A move to the first cell, two letters, the gap, a move back.
    const size_t most = 7 + 2 + c.gapBytes + 5;
    EXPECT_LE(rig.Present(), most) << "gap " << c.gap;
    EXPECT_EQ(rig.Differences(), "") << "gap " << c.gap;
  }
}

// A cursor in the last column may be waiting to wrap (or be kept there by
// auto-wrap off): the next move must not count from the column after it.
TEST(RendererTest, NoMoveCountsFromBeyondTheLastColumn) {
  for (bool autoWrapOff : {true, false}) {
    for (int columns : {80, 40}) {
      Rig rig(columns, kRows, autoWrapOff);
      rig.Present();
      rig.screen.Put(columns, 5, Cell{'Z', 0x0E});
      rig.screen.MoveCursor(columns - 1, 5);
      rig.Present();
      EXPECT_EQ(rig.Differences(), "") << columns << (autoWrapOff ? "" : " auto-wrap on");
    }
  }
}

// A terminal may draw an East-Asian-ambiguous glyph two cells wide, so what
// follows a non-ASCII glyph is always positioned explicitly.
TEST(RendererTest, AfterANonAsciiGlyphComesAMove) {
  Rig rig;
  for (int code = 0; code < 256; ++code) {
    rig.screen.Put(1 + code % kColumns, 1 + code / kColumns, Cell{static_cast<Byte>(code), 0x07});
  }
  for (int column = 1; column <= kColumns; ++column) {
    rig.screen.Put(column, 10, Cell{static_cast<Byte>(column % 2 ? 0xA5 : 'a'), 0x07});
  }
  std::string out;
  rig.renderer.Render(rig.screen, rig.screen.TakeEvents(), out);
  for (size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    if (byte < 0xC0) continue;  // not the start of a non-ASCII glyph
    size_t next = i + 1;
    while (next < out.size() && (static_cast<unsigned char>(out[next]) & 0xC0) == 0x80) ++next;
    ASSERT_TRUE(next == out.size() || out[next] == '\x1b') << "glyph at byte " << i;
  }
}

TEST(RendererTest, EveryAttributeShowsAsItsColours) {
  Rig rig;
  for (int code = 0; code < 256; ++code) {
    rig.screen.Put(1 + code % kColumns, 1 + code / kColumns, Cell{'X', static_cast<Byte>(code)});
  }
  rig.Present();
  EXPECT_EQ(rig.Differences(), "");
}

// Cells drawn in row order see the colours change from each attribute to the
// next: stepping by every distance in turn goes through every pair.
TEST(RendererTest, EveryChangeOfAttributeSetsTheNewOne) {
  Rig rig;
  for (int step = 1; step < 256; ++step) {
    for (int k = 0; k < 256; ++k) {
      const auto attribute = static_cast<Byte>(k * step);
      rig.screen.Put(1 + k % kColumns, 1 + k / kColumns, Cell{'o', attribute});
    }
    rig.Present();
    ASSERT_EQ(rig.Differences(), "") << "step " << step;
  }
}

// How a terminal takes SGR 90-97: as the bright colours (xterm, libvterm), or
// as bold plus the colour (the Linux console), where the bold brightens the
// colour a later 30-37 sets until SGR 22 or 0 ends it.
enum class BrightSgr { kColour, kBold };

// The colours in force after the SGR sequences among `bytes`, as a PC
// attribute; the other bytes are skipped.
class SgrModel {
 public:
  explicit SgrModel(BrightSgr bright) : bright_(bright) {}

  void Feed(std::string_view bytes) {
    for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos;
         at = bytes.find("\x1b[", at + 1)) {
      const std::size_t final = bytes.find_first_not_of("0123456789;", at + 2);
      if (final != std::string_view::npos && bytes[final] == 'm') {
        ApplyAll(bytes.substr(at + 2, final - at - 2));
      }
    }
  }

  Byte Attribute() const {
    const int foreground = foreground_ | (bold_ ? 0x08 : 0);
    return static_cast<Byte>((blink_ ? 0x80 : 0) | background_ << 4 | foreground);
  }

 private:
  // ANSI colours are R-G-B, PC colours B-G-R.
  static int PcColour(int ansi) { return (ansi & 2) | ((ansi & 1) << 2) | ((ansi & 4) >> 2); }

  void ApplyAll(std::string_view parameters) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = parameters.find(';', start);
      const std::string_view part = parameters.substr(start, end - start);
      Apply(part.empty() ? 0 : std::stoi(std::string(part)));
      if (end == std::string_view::npos) return;
      start = end + 1;
    }
  }

  void Apply(int code) {
    if (code == 0) *this = SgrModel(bright_);
    if (code == 5 || code == 25) blink_ = code == 5;
    if (code == 22) bold_ = false;
    if (code >= 30 && code <= 37) foreground_ = PcColour(code - 30);
    if (code >= 40 && code <= 47) background_ = PcColour(code - 40);
    if (code >= 90 && code <= 97) {
      foreground_ = PcColour(code - 90) | (bright_ == BrightSgr::kColour ? 0x08 : 0);
      bold_ = bold_ || bright_ == BrightSgr::kBold;
    }
  }

  BrightSgr bright_;
  int foreground_ = 7;
  int background_ = 0;
  bool bold_ = false;
  bool blink_ = false;
};

// One cell drawn in one attribute, the next in another: the bytes of the
// change set the new colours, on either kind of terminal, and undo the
// intensity only where a bright foreground gives way to a dark one.
TEST(RendererTest, EachColourChangeLeavesTheColoursSentOnEitherTerminal) {
  struct Case {
    const char* name;
    Byte from;
    Byte to;
    std::string_view sgr;
  };
  const Case cases[] = {
      {"dark grey to black (a fade's end)", 0x08, 0x00, "\x1b[22;30m"},
      {"white to light grey", 0x0F, 0x07, "\x1b[22;37m"},
      {"bright to dark, background too", 0x1E, 0x46, "\x1b[22;33;41m"},
      {"bright blinking to dark steady", 0x8C, 0x14, "\x1b[22;31;44;25m"},
      {"dark to bright", 0x07, 0x0F, "\x1b[97m"},
      {"bright to bright", 0x09, 0x0C, "\x1b[91m"},
      {"dark to dark", 0x01, 0x04, "\x1b[31m"},
      {"bright, background only", 0x0F, 0x1F, "\x1b[44m"},
      {"dark, background only", 0x70, 0x07, "\x1b[37;40m"},
  };
  for (const Case& c : cases) {
    Screen screen;
    console::Renderer renderer;
    renderer.SetWindowSize(kColumns, kRows);
    std::string first;
    renderer.Render(screen, screen.TakeEvents(), first);
    screen.Put(1, 1, Cell{'a', c.from});
    renderer.Render(screen, screen.TakeEvents(), first);
    std::string change;
    screen.Put(2, 1, Cell{'b', c.to});
    renderer.Render(screen, screen.TakeEvents(), change);
    EXPECT_NE(change.find(c.sgr), std::string::npos) << c.name;
    for (BrightSgr bright : {BrightSgr::kColour, BrightSgr::kBold}) {
      SgrModel terminal(bright);
      terminal.Feed(first);
      EXPECT_EQ(terminal.Attribute(), c.from) << c.name;
      terminal.Feed(change);
      EXPECT_EQ(terminal.Attribute(), c.to)
          << c.name << (bright == BrightSgr::kBold ? ", 90-97 as bold" : ", 90-97 as colours");
    }
  }
}

TEST(RendererTest, EveryCodeShowsItsGlyph) {
  for (Byte attribute : {Byte{0x07}, Byte{0x9A}}) {
    Rig rig;
    for (int code = 0; code < 256; ++code) {
      rig.screen.Put(1 + code % kColumns, 2 + code / kColumns,
                     Cell{static_cast<Byte>(code), attribute});
    }
    // Each code also between two letters, where a stray control code or a
    // wide glyph would disturb its neighbours.
    for (int code = 0; code < 256; ++code) {
      const int cell = code * 3;
      const int row = 8 + cell / 78;
      const int column = 1 + cell % 78;
      rig.screen.Put(column, row, Cell{'[', attribute});
      rig.screen.Put(column + 1, row, Cell{static_cast<Byte>(code), attribute});
      rig.screen.Put(column + 2, row, Cell{']', attribute});
    }
    rig.Present();
    EXPECT_EQ(rig.Differences(), "") << "attribute " << int{attribute};
    EXPECT_EQ(rig.vt.CharAt(1 + 27, 2), U'\u2190');  // ESC shows an arrow
  }
}

TEST(RendererTest, ScrollsMoveOnlyTheGridsRows) {
  struct Case {
    Size size;
    int lines;  // lines written at the bottom row
  };
  const Case cases[] = {
      {{80, 25}, 1},  {{80, 25}, 3}, {{80, 25}, 24}, {{80, 25}, 30}, {{100, 30}, 1},
      {{100, 30}, 5}, {{60, 20}, 1}, {{60, 20}, 4},  {{80, 10}, 2},  {{120, 40}, 25},
  };
  for (const Case& c : cases) {
    Rig rig(c.size.columns, c.size.rows);
    FillWithText(rig.screen);
    rig.Present();
    std::vector<std::string> below;
    for (int row = kRows + 1; row <= c.size.rows; ++row) below.push_back(rig.vt.RowText(row));

    rig.screen.MoveCursor(1, kRows);
    rig.screen.SetAttribute(0x4F);
    for (int line = 0; line < c.lines; ++line) {
      WriteText(rig.screen, "Linia " + std::to_string(line) + "\r\n");
    }
    rig.Present();
    EXPECT_EQ(rig.Differences(), "") << Name(c.size) << " lines " << c.lines;
    for (int row = kRows + 1; row <= c.size.rows; ++row) {
      EXPECT_EQ(rig.vt.RowText(row), below[static_cast<size_t>(row - kRows - 1)])
          << Name(c.size) << " row " << row;
    }
  }
}

TEST(RendererTest, AOneLineScrollCostsFarLessThanARepaint) {
  for (Size size : {Size{80, 25}, Size{100, 30}}) {
    Rig rig(size.columns, size.rows);
    FillWithText(rig.screen);
    const size_t fullPaint = rig.Present();
    rig.screen.MoveCursor(1, kRows);
    rig.screen.NewLine();
    const size_t scroll = rig.Present();
    EXPECT_LT(scroll * 4, fullPaint) << Name(size) << ": " << scroll << " of " << fullPaint;
    EXPECT_EQ(rig.Differences(), "") << Name(size);
  }
}

TEST(RendererTest, AScrollThatChangesNothingVisibleWritesNothing) {
  Rig rig;
  rig.screen.MoveCursor(1, kRows);
  rig.Present();
  rig.screen.NewLine();
  EXPECT_EQ(rig.Present(), 0u);
  EXPECT_EQ(rig.Differences(), "");
}

TEST(RendererTest, ASmallWindowShowsWhatFitsAndLosesNothing) {
  const Size sizes[] = {{40, 10}, {80, 10}, {30, 25}, {79, 24}, {1, 1}, {100, 12}, {0, 0}};
  for (Size size : sizes) {
    Rig rig(size.columns, size.rows);
    FillWithText(rig.screen);
    rig.screen.MoveCursor(60, 20);
    rig.Present();
    EXPECT_EQ(rig.Differences(), "") << Name(size);
    // Changes while small, some of them out of sight.
    rig.screen.MoveCursor(70, 22);
    rig.screen.SetAttribute(0x2E);
    WriteText(rig.screen, "poza oknem\xA5\xA9");
    rig.screen.MoveCursor(1, 25);
    rig.screen.NewLine();
    rig.Present();
    EXPECT_EQ(rig.Differences(), "") << Name(size);

    rig.ResizeWindow(kColumns, kRows);
    rig.Present();
    EXPECT_EQ(rig.Differences(), "") << Name(size) << " grown";
  }
}

TEST(RendererTest, ACursorOutsideTheWindowIsHidden) {
  Rig rig(40, 10);
  rig.screen.MoveCursor(41, 3);
  rig.Present();
  EXPECT_FALSE(rig.vt.CursorVisible());
  rig.screen.MoveCursor(40, 10);
  rig.Present();
  EXPECT_TRUE(rig.vt.CursorVisible());
  EXPECT_EQ(rig.Differences(), "");
}

TEST(RendererTest, CursorVisibilityAndShapeFollowTheScreen) {
  struct Step {
    CursorShape shape;
    bool visible;
    Shape style;
  };
  // The start shape sends nothing: the terminal keeps its own.
  const Step steps[] = {
      {{true, 6, 7}, true, Shape::kDefault},     {{false, 32, 0}, false, Shape::kDefault},
      {{true, 6, 7}, true, Shape::kDefault},     {{true, 0, 7}, true, Shape::kBlock},
      {{true, 2, 7}, true, Shape::kBlock},       {{true, 3, 5}, true, Shape::kUnderline},
      {{false, 8, 8}, false, Shape::kUnderline}, {{true, 1, 1}, true, Shape::kBlock},
      {{true, 6, 7}, true, Shape::kUnderline},
  };
  Rig rig;
  int number = 0;
  for (const Step& step : steps) {
    rig.screen.SetCursorShape(step.shape);
    rig.screen.MoveCursor(1 + number * 7, 1 + number * 2);
    rig.Present();
    EXPECT_EQ(rig.vt.CursorVisible(), step.visible) << "step " << number;
    EXPECT_EQ(rig.vt.CursorShape(), step.style) << "step " << number;
    EXPECT_EQ(rig.Differences(), "") << "step " << number;
    ++number;
  }
}

// After a suspension the terminal may show anything: Invalidate makes the
// next Render set cells, colours, cursor visibility and shape again.
TEST(RendererTest, InvalidateRestoresEverything) {
  for (bool visible : {false, true}) {
    Rig rig;
    FillWithText(rig.screen);
    rig.screen.SetCursorShape({visible, Byte{visible ? Byte{0} : Byte{32}}, 7});
    rig.screen.SetAttribute(0x1F);
    rig.screen.MoveCursor(12, 7);
    rig.Present();
    rig.vt.Feed("\x1b[0m$ fg\r\n\x1b[?25h\x1b[6 q\x1b[4;1H\x1b[33;45mjob continued");
    rig.vt.Feed(kAutoWrapOff);  // the device sets the modes again
    rig.renderer.Invalidate();
    rig.Present();
    EXPECT_EQ(rig.Differences(), "");
    EXPECT_EQ(rig.vt.CursorVisible(), visible);
    if (visible) {
      EXPECT_EQ(rig.vt.CursorShape(), Shape::kBlock);
    }
  }
}

TEST(RendererTest, BellsRingAFewTimesAtMost) {
  struct Case {
    int bells;
    int rung;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{3, 3}, Case{40, 3}}) {
    Rig rig;
    for (int i = 0; i < c.bells; ++i) rig.screen.Write(7);
    rig.Present();
    EXPECT_EQ(rig.vt.Bells(), c.rung) << c.bells;
  }
}

// Writing 81 characters from column 1 reaches row 2 only with auto-wrap on.
bool AutoWrapsAt(VtermScreen& vt, int row) {
  vt.Feed("\x1b[" + std::to_string(row) + ";1H" + std::string(81, '#'));
  return vt.CharAt(1, row + 1) == U'#';
}

TEST(RendererTest, SessionEndGivesBackTheModesAndKeepsTheScreen) {
  Rig rig;
  FillWithText(rig.screen);
  rig.screen.MoveCursor(1, kRows);
  rig.screen.NewLine();
  rig.screen.SetCursorShape({false, 32, 0});
  rig.screen.MoveCursor(9, 4);
  rig.Present();
  rig.vt.Feed(rig.renderer.SessionEndBytes(rig.screen));
  EXPECT_EQ(rig.Differences(), "");
  EXPECT_EQ(rig.vt.CursorColumn(), 9);
  EXPECT_EQ(rig.vt.CursorRow(), 4);
  EXPECT_FALSE(rig.vt.CursorVisible());
  // Margins are the whole screen again: a line feed at the bottom row scrolls
  // row 1 away.
  const std::string second = rig.vt.RowText(2);
  rig.vt.Feed("\x1b[25;1H\n");
  EXPECT_EQ(rig.vt.RowText(1), second);
  EXPECT_TRUE(AutoWrapsAt(rig.vt, 3));
}

TEST(RendererTest, CrashRestoreShowsTheCursorWhereItWas) {
  VtermScreen vt(80, 25);
  vt.Feed("\x1b[?7l\x1b[?25l\x1b[3;20r\x1b[7;11H");
  vt.Feed(console::CrashRestoreBytes());
  EXPECT_TRUE(vt.CursorVisible());
  EXPECT_EQ(vt.CursorColumn(), 11);
  EXPECT_EQ(vt.CursorRow(), 7);
  const std::string second = vt.RowText(2);
  vt.Feed("\x1b[25;1H\nx");
  EXPECT_EQ(vt.RowText(1), second);
  EXPECT_TRUE(AutoWrapsAt(vt, 3));
}

// A small window shows the grid from (1,1) until a key wait finds the cursor
// outside the part shown; that part then moves just enough to show it, and
// stays there while the program draws elsewhere.
TEST(RendererTest, ASmallWindowMovesToTheCursorOnlyAtAKeyWait) {
  struct Case {
    Size size;
    int column;  // the cursor at the key wait
    int row;
    GridView shown;  // the part shown then
  };
  const Case cases[] = {
      {{80, 24}, 1, 25, {0, 1}},  {{80, 24}, 80, 24, {0, 0}},  {{80, 8}, 1, 10, {0, 2}},
      {{80, 1}, 5, 10, {0, 9}},   {{60, 20}, 70, 22, {10, 2}}, {{60, 20}, 60, 20, {0, 0}},
      {{1, 1}, 80, 25, {79, 24}}, {{100, 12}, 3, 25, {0, 13}}, {{30, 30}, 31, 25, {1, 0}},
  };
  for (const Case& c : cases) {
    const std::string name = Name(c.size);
    Rig rig(c.size.columns, c.size.rows);
    FillWithText(rig.screen);
    rig.screen.MoveCursor(c.column, c.row);
    rig.Present();
    EXPECT_EQ(rig.Differences(), "") << name << ": drawing alone moves nothing";
    rig.PresentForKey();
    EXPECT_EQ(rig.vt.DifferencesFrom(rig.screen, c.shown), "") << name << " at the key wait";
    EXPECT_TRUE(rig.vt.CursorVisible()) << name;

    rig.screen.MoveCursor(1, 1);
    rig.screen.SetAttribute(0x1E);
    WriteText(rig.screen, "frame");
    rig.Present();
    EXPECT_EQ(rig.vt.DifferencesFrom(rig.screen, c.shown), "") << name << " while drawing";
    EXPECT_EQ(rig.Present(), 0u) << name;

    rig.PresentForKey();
    EXPECT_EQ(rig.renderer.HiddenRows(), 0) << name << " back to row 1";
    EXPECT_EQ(rig.DifferencesInView(), "") << name << " back to row 1";
  }
}

// A resize while the program draws (a pause, no key wait) keeps the part
// shown where the last key wait put it, as far as the new size lets it, so
// the cursor's rows and columns stay in the window.
TEST(RendererTest, AResizeKeepsThePartShownWhereTheCursorHadIt) {
  struct Case {
    Size from;
    int column;  // the cursor at the key wait
    int row;
    GridView atKeyWait;  // the part shown then
    Size to;
    GridView afterResize;
  };
  const Case cases[] = {
      {{80, 10}, 1, 20, {0, 10}, {80, 12}, {0, 10}},
      {{80, 10}, 1, 20, {0, 10}, {80, 20}, {0, 5}},
      {{80, 10}, 1, 20, {0, 10}, {80, 30}, {0, 0}},
      {{40, 25}, 60, 1, {20, 0}, {50, 25}, {20, 0}},
      {{40, 25}, 60, 1, {20, 0}, {70, 25}, {10, 0}},
      {{40, 25}, 60, 1, {20, 0}, {100, 25}, {0, 0}},
      {{40, 10}, 60, 20, {20, 10}, {50, 12}, {20, 10}},
  };
  for (const Case& c : cases) {
    const std::string name = Name(c.from) + " to " + Name(c.to);
    Rig rig(c.from.columns, c.from.rows);
    FillWithText(rig.screen);
    rig.screen.MoveCursor(c.column, c.row);
    rig.PresentForKey();
    ASSERT_EQ(rig.renderer.HiddenColumns(), c.atKeyWait.left) << name;
    ASSERT_EQ(rig.renderer.HiddenRows(), c.atKeyWait.top) << name;
    rig.ResizeWindow(c.to.columns, c.to.rows);
    rig.Present();
    EXPECT_EQ(rig.renderer.HiddenColumns(), c.afterResize.left) << name;
    EXPECT_EQ(rig.renderer.HiddenRows(), c.afterResize.top) << name;
    EXPECT_EQ(rig.DifferencesInView(), "") << name;
    EXPECT_TRUE(rig.vt.CursorVisible()) << name;
    EXPECT_EQ(rig.vt.CursorColumn(), c.column - c.afterResize.left) << name;
    EXPECT_EQ(rig.vt.CursorRow(), c.row - c.afterResize.top) << name;
  }
}

// Moving the part shown by a few rows scrolls the terminal: far fewer bytes
// than a repaint, the rows that come in being most of it. The rows that leave
// at the top go to the scrollback.
TEST(RendererTest, MovingThePartShownScrollsTheTerminal) {
  for (Size size : {Size{80, 24}, Size{80, 20}, Size{100, 22}}) {
    const std::string name = Name(size);
    Rig rig(size.columns, size.rows);
    FillWithText(rig.screen);
    const size_t fullPaint = rig.Present();
    const std::string firstRow = rig.vt.RowText(1);
    const std::size_t pushedBefore = rig.vt.Scrollback().size();

    rig.screen.MoveCursor(1, kRows);
    const size_t down = rig.PresentForKey();
    EXPECT_EQ(rig.renderer.HiddenRows(), kRows - size.rows) << name;
    EXPECT_EQ(rig.DifferencesInView(), "") << name;
    EXPECT_LT(down * 2, fullPaint) << name << ": " << down << " of " << fullPaint;
    ASSERT_GT(rig.vt.Scrollback().size(), pushedBefore) << name;
    EXPECT_EQ(rig.vt.Scrollback()[pushedBefore], firstRow) << name;

    rig.screen.MoveCursor(1, 1);
    const size_t up = rig.PresentForKey();
    EXPECT_EQ(rig.renderer.HiddenRows(), 0) << name;
    EXPECT_EQ(rig.DifferencesInView(), "") << name;
    EXPECT_LT(up * 2, fullPaint) << name << ": " << up << " of " << fullPaint;
  }
}

// Cells beside and below the grid, all of them.
std::string AroundGridNotBlank(const VtermScreen& vt) {
  std::string found;
  for (int row = 1; row <= vt.Rows(); ++row) {
    for (int column = 1; column <= vt.Columns(); ++column) {
      if (column <= kColumns && row <= kRows) continue;
      if (!vt.BlankInDefaultColours(column, row) && found.size() < 80) {
        found.append("(").append(std::to_string(column)).append(",");
        found.append(std::to_string(row)).append(") ");
      }
    }
  }
  return found;
}

// In a window larger than the grid a clear blanks everything around the grid
// in the terminal's own colours, and scrolls in colour bring in no colour
// beside it.
TEST(RendererTest, AClearBlanksAroundTheGridInALargerWindow) {
  const Size sizes[] = {{100, 30}, {81, 25}, {80, 26}, {120, 20}, {60, 30}};
  for (Size size : sizes) {
    const std::string name = Name(size);
    Rig rig(size.columns, size.rows);
    FillWithText(rig.screen);
    rig.Present();
    ASSERT_NE(AroundGridNotBlank(rig.vt), "") << name << ": the leftovers stay until a clear";
    rig.screen.SetAttribute(0x1F);
    rig.screen.Clear();
    WriteText(rig.screen, "po");
    rig.Present();
    EXPECT_EQ(rig.Differences(), "") << name;
    EXPECT_EQ(AroundGridNotBlank(rig.vt), "") << name;

    rig.screen.MoveCursor(1, kRows);
    rig.screen.SetAttribute(0x4F);
    for (int line = 0; line < 3; ++line) WriteText(rig.screen, "Linia\r\n");
    rig.Present();
    EXPECT_EQ(rig.DifferencesInView(), "") << name << " scrolled";
    EXPECT_EQ(AroundGridNotBlank(rig.vt), "") << name << " scrolled";
  }
}

// Another program's text beside and below the grid, written behind the
// renderer's back: the cursor and colours are saved and restored around it.
std::string TextAroundGrid(int columns, int rows) {
  std::string bytes = "\0337\x1b[1;32;45m";
  for (int row = 1; row <= rows; ++row) {
    const int from = row <= kRows ? kColumns + 1 : 1;
    if (from > columns) continue;
    bytes += "\x1b[" + std::to_string(row) + ";" + std::to_string(from) + "H";
    bytes.append(static_cast<std::size_t>(columns - from + 1), 'x');
  }
  return bytes + "\0338";
}

// When the terminal's contents are unknown again (the program was stopped
// and continued, or the window was resized, back to the same size too), the
// text another program left around the grid is blanked.
TEST(RendererTest, ForgettingTheTerminalBlanksAroundTheGrid) {
  struct Case {
    const char* name;
    void (*forget)(Rig& rig, Size size);
  };
  const Case cases[] = {
      {"invalidated", [](Rig& rig, Size) { rig.renderer.Invalidate(); }},
      {"the same size again",
       [](Rig& rig, Size size) { rig.ResizeWindow(size.columns, size.rows); }},
  };
  const Size sizes[] = {{100, 30}, {81, 25}, {80, 26}};
  for (const Case& c : cases) {
    for (Size size : sizes) {
      SCOPED_TRACE(std::string(c.name) + " " + Name(size));
      Rig rig(size.columns, size.rows);
      FillWithText(rig.screen);
      rig.Present();
      rig.vt.Feed(TextAroundGrid(size.columns, size.rows));
      ASSERT_NE(AroundGridNotBlank(rig.vt), "");
      c.forget(rig, size);
      rig.Present();
      EXPECT_EQ(AroundGridNotBlank(rig.vt), "");
      EXPECT_EQ(rig.Differences(), "");
    }
  }
}

// After a resize the terminal may show anything in the cells it gained (and
// elsewhere): the grid is drawn again and the cells around it blanked.
TEST(RendererTest, CellsAWindowGainsAreBlankedAndTheGridStays) {
  struct Case {
    Size from;
    Size to;
  };
  const Case cases[] = {{{80, 25}, {100, 30}},
                        {{60, 20}, {90, 28}},
                        {{100, 30}, {120, 40}},
                        {{80, 24}, {80, 30}},
                        {{40, 10}, {81, 25}}};
  for (const Case& c : cases) {
    const std::string name = Name(c.from) + " to " + Name(c.to);
    Rig rig(c.from.columns, c.from.rows);
    FillWithText(rig.screen);
    rig.screen.MoveCursor(12, kRows);
    rig.PresentForKey();
    rig.ResizeWindow(c.to.columns, c.to.rows);
    rig.vt.Feed(ShellLeftovers(c.to.columns, c.to.rows));
    rig.vt.Feed(kAutoWrapOff);
    rig.PresentForKey();
    EXPECT_EQ(rig.Differences(), "") << name;
    EXPECT_EQ(AroundGridNotBlank(rig.vt), "") << name;
  }
}

// However a session starts, it runs with auto-wrap off, and its end turns
// auto-wrap back on. A start with no window of its own keeps what is there.
TEST(RendererTest, EverySessionStartTurnsAutoWrapOffAndItsEndBackOn) {
  for (const Start start : {Start::kModesOnly, Start::kWindowScrolledAway}) {
    const bool scrolls = start == Start::kWindowScrolledAway;
    Rig rig(kColumns, kRows, /*autoWrapOff=*/false);
    const std::string firstRow = rig.vt.RowText(1);
    std::string out;
    rig.renderer.StartSession(out, start);
    rig.vt.Feed(out);
    EXPECT_EQ(rig.vt.RowText(1) == firstRow, !scrolls) << scrolls;
    EXPECT_FALSE(AutoWrapsAt(rig.vt, 3)) << scrolls;
    rig.vt.Feed(rig.renderer.SessionEndBytes(rig.screen));
    EXPECT_TRUE(AutoWrapsAt(rig.vt, 3)) << scrolls;
  }
}

// What the window showed before the program is kept: scrolled into the
// scrollback, line by line in order, leaving the window blank.
TEST(RendererTest, TheStartScrollsWhatTheWindowShowedIntoTheScrollback) {
  for (Size size : {Size{80, 25}, Size{100, 30}, Size{40, 10}, Size{80, 2}}) {
    const std::string name = Name(size);
    Rig rig(size.columns, size.rows);
    std::vector<std::string> before;
    for (int row = 1; row <= size.rows; ++row) before.push_back(rig.vt.RowText(row));
    std::string out;
    rig.renderer.StartSession(out, Start::kWindowScrolledAway);
    rig.vt.Feed(out);
    EXPECT_EQ(rig.vt.Scrollback(), before) << name;
    for (int row = 1; row <= size.rows; ++row) {
      for (int column = 1; column <= size.columns; ++column) {
        ASSERT_TRUE(rig.vt.BlankInDefaultColours(column, row))
            << name << " (" << column << "," << row << ")";
      }
    }
    rig.screen.Clear();
    rig.Present();
    EXPECT_EQ(rig.Differences(), "") << name;
  }
}

// At the normal end the terminal's cursor goes where the shell must go on:
// to the model cursor when the window shows it, else to a fresh line below
// the part shown; shown or hidden as the program left it. The prompt the
// shell then writes lands on blanks only.
TEST(RendererTest, SessionEndLeavesTheShellAFreshPlace) {
  struct Case {
    const char* name;
    Size size;
    int column;  // the model cursor
    int row;
    View view;  // how the last frame was shown
    bool visible;
    int wantColumn;  // where the terminal's cursor ends
    int wantRow;
  };
  const Case cases[] = {
      {"on the window", {80, 25}, 1, 10, View::kStays, true, 1, 10},
      {"hidden stays hidden", {80, 25}, 1, 10, View::kStays, false, 1, 10},
      {"moved to at the end", {80, 8}, 1, 10, View::kFollowsCursor, true, 1, 8},
      {"below the part shown", {80, 8}, 1, 10, View::kStays, true, 1, 8},
      {"below a one-row window", {80, 1}, 1, 10, View::kStays, true, 1, 1},
      {"right of a narrow window", {40, 25}, 60, 10, View::kStays, true, 1, 25},
      {"in a taller window", {100, 30}, 1, 25, View::kStays, true, 1, 25},
  };
  constexpr std::string_view kPrompt = "$ prompt";
  for (const Case& c : cases) {
    Rig rig(c.size.columns, c.size.rows);
    rig.screen.Clear();
    for (int row = 1; row < c.row; ++row) {
      rig.screen.MoveCursor(4, row);
      WriteText(rig.screen, "wiersz " + std::to_string(row));
    }
    rig.screen.MoveCursor(c.column, c.row);
    rig.screen.SetCursorShape({c.visible, Byte{c.visible ? Byte{6} : Byte{32}}, 7});
    rig.Present(c.view);
    rig.vt.Feed(rig.renderer.SessionEndBytes(rig.screen));
    EXPECT_EQ(rig.vt.CursorColumn(), c.wantColumn) << c.name;
    EXPECT_EQ(rig.vt.CursorRow(), c.wantRow) << c.name;
    EXPECT_EQ(rig.vt.CursorVisible(), c.visible) << c.name;
    const int width = std::min(static_cast<int>(kPrompt.size()), c.size.columns - c.wantColumn + 1);
    for (int i = 0; i < width; ++i) {
      EXPECT_EQ(rig.vt.CharAt(c.wantColumn + i, c.wantRow), U' ') << c.name << " cell " << i;
    }
  }
}

// One random console operation on the screen, or a resize of the window.
class RandomOperations {
 public:
  explicit RandomOperations(unsigned seed) : random_(seed) {}

  void ApplyOne(Rig& rig) {
    Screen& screen = rig.screen;
    switch (Pick(0, 11)) {
      case 0:
      case 1:
      case 2:
        screen.Write(static_cast<Byte>(Pick(32, 126)));
        break;
      case 3:
        screen.Write(static_cast<Byte>(Pick(0, 255)));
        break;
      case 4:
        screen.MoveCursor(Pick(-1, kColumns + 2), Pick(-1, kRows + 2));
        break;
      case 5:
        screen.SetAttribute(static_cast<Byte>(Pick(0, 255)));
        break;
      case 6:
        if (Pick(0, 20) == 0) screen.Clear();
        break;
      case 7:
        screen.SetCursorShape({Pick(0, 3) != 0, static_cast<Byte>(Pick(0, 9)), 7});
        break;
      case 8:
        for (int n = Pick(1, 4); n > 0; --n) screen.NewLine();
        break;
      case 9:
        screen.Put(Pick(1, kColumns), Pick(1, kRows),
                   Cell{static_cast<Byte>(Pick(0, 255)), static_cast<Byte>(Pick(0, 255))});
        break;
      case 10:
        for (int n = Pick(1, 100); n > 0; --n) screen.Write(static_cast<Byte>(Pick(0, 255)));
        break;
      case 11:
        if (Pick(0, 10) == 0) rig.ResizeWindow(Pick(1, 120), Pick(1, 40));
        break;
    }
  }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  std::mt19937 random_;
};

TEST(RendererTest, RandomOperationsAlwaysShowTheGrid) {
  for (bool autoWrapOff : {true, false}) {
    for (unsigned seed : {1u, 2u, 3u}) {
      Rig rig(kColumns, kRows, autoWrapOff);
      RandomOperations operations(seed);
      for (int step = 0; step < 3000; ++step) {
        operations.ApplyOne(rig);
        // Now and then a key wait, which moves the part a small window shows.
        rig.Present(step % 7 == 0 ? View::kFollowsCursor : View::kStays);
        ASSERT_EQ(rig.DifferencesInView(), "")
            << "seed " << seed << " step " << step << (autoWrapOff ? "" : " auto-wrap on");
      }
      rig.ResizeWindow(kColumns, kRows);
      rig.Present();
      EXPECT_EQ(rig.Differences(), "") << "seed " << seed;
      EXPECT_EQ(rig.Present(), 0u);
    }
  }
}

}  // namespace
