// The effects_demo script played through ncurses the ordinary way: curses
// keeps its own virtual screen, every write is followed by refresh(), pauses
// are napms(), the waits for Enter read keys with getch(). Same texts,
// colours, positions and pauses as effects_demo; the benchmark report runs
// it beside effects_demo to compare what reaches the terminal.

#include <curses.h>

#include <array>
#include <string_view>

namespace {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kEnterLineLimit = 126;

// PC colour numbers 0-7 in curses terms: the PC has blue at 1 where ANSI has red.
constexpr std::array<short, 8> kCursesColour = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};

// The colours in force, as the PC console keeps them.
struct Pen {
  int foreground = 7;
  int background = 0;
};
Pen pen;

short PairOf(int foreground, int background) {
  return static_cast<short>(1 + background * 16 + foreground);
}

// One pair for each of the 16 x 8 PC colour combinations. Bright
// foregrounds are colours 8-15 where the terminal has them (90-97), else the
// base colour in bold.
void InitPairs() {
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      const short base = kCursesColour[static_cast<std::size_t>(foreground % 8)];
      const short colour = foreground >= 8 && COLORS >= 16 ? static_cast<short>(base + 8) : base;
      init_pair(PairOf(foreground, background), colour,
                kCursesColour[static_cast<std::size_t>(background)]);
    }
  }
}

attr_t PenAttributes() {
  const attr_t bold = pen.foreground >= 8 && COLORS < 16 ? A_BOLD : A_NORMAL;
  return static_cast<attr_t>(COLOR_PAIR(PairOf(pen.foreground, pen.background))) | bold;
}

void SetForeground(int colour) { pen.foreground = colour % 16; }
void SetBackground(int colour) { pen.background = colour % 8; }

void ClearScreen() {
  attrset(PenAttributes());
  bkgdset(' ' | PenAttributes());
  clear();
  refresh();
}

// Moves outside the 80x25 screen are ignored, as on the PC console.
void MoveCursor(int column, int row) {
  if (column >= 1 && column <= kScreenColumns && row >= 1 && row <= kScreenRows) {
    move(row - 1, column - 1);
  }
}

void WriteText(std::string_view text) {
  attrset(PenAttributes());
  addnstr(text.data(), static_cast<int>(text.size()));
  refresh();
}

void WriteChar(char ch) {
  attrset(PenAttributes());
  addch(static_cast<chtype>(static_cast<unsigned char>(ch)));
  refresh();
}

void EndLine() {
  int row = 0;
  int column = 0;
  getyx(stdscr, row, column);
  if (row == kScreenRows - 1) {
    scroll(stdscr);
  } else {
    ++row;
  }
  move(row, 0);
  refresh();
}

void Pause(int ms) { napms(ms); }

void HideCursor() { curs_set(0); }

bool IsEnter(int key) { return key == '\n' || key == '\r' || key == KEY_ENTER; }
bool IsBackspace(int key) { return key == KEY_BACKSPACE || key == 8 || key == 127; }

// Echoes what is typed up to Enter, with Backspace taking back the last one.
void WaitForEnter() {
  int echoed = 0;
  for (;;) {
    const int key = getch();
    if (key == ERR) continue;
    if (IsEnter(key)) break;
    if (IsBackspace(key)) {
      if (echoed == 0) continue;
      int row = 0;
      int column = 0;
      getyx(stdscr, row, column);
      mvaddch(row, column - 1, ' ');
      move(row, column - 1);
      refresh();
      --echoed;
    } else if (key >= ' ' && key < 256 && echoed < kEnterLineLimit) {
      WriteChar(static_cast<char>(key));
      ++echoed;
    }
  }
  EndLine();
}

void ReportFieldOverflow() {
  MoveCursor(10, 10);
  SetForeground(4);
  SetBackground(15);
  WriteText("Tekst nie miesci sie w wyznaczonym polu");
  EndLine();
}

void CenterText(std::string_view text, int row, int width) {
  const int length = static_cast<int>(text.size());
  if (width < length) ReportFieldOverflow();
  MoveCursor(((width - length) & 0xFF) / 2, row);
  WriteText(text);
}

void AlignRight(std::string_view text, int row, int width) {
  const int length = static_cast<int>(text.size());
  if (width <= length) ReportFieldOverflow();
  MoveCursor((width - length) & 0xFF, row);
  WriteText(text);
}

void SlideInFromLeft(std::string_view text, int row, int distance, int foreground, int background,
                     int delayMs) {
  HideCursor();
  SetBackground(background);
  SetForeground(foreground);
  const int length = static_cast<int>(text.size());
  if (length > kScreenColumns || length + distance > kScreenColumns) ReportFieldOverflow();
  for (int i = 0; i <= distance; ++i) {
    Pause(delayMs);
    MoveCursor(i + 1, row);
    WriteText(text);
    MoveCursor(i, row);
    WriteChar(' ');
  }
}

void RiseFromBottom(std::string_view text, int column, int steps, int foreground, int background,
                    int delayMs) {
  HideCursor();
  SetBackground(background);
  SetForeground(foreground);
  const int length = static_cast<int>(text.size());
  if (column + length >= kScreenColumns || steps > kScreenRows) ReportFieldOverflow();
  int row = kScreenRows + 1;
  for (int i = 1; i <= steps; ++i) {
    Pause(delayMs);
    --row;
    MoveCursor(column, row);
    WriteText(text);
    MoveCursor(column, row + 1);
    for (int blank = 0; blank < length; ++blank) WriteChar(' ');
  }
}

void CycleColors(std::string_view text, int column, int row, int delayMs, int colour1, int colour2,
                 int colour3) {
  for (const int colour : {colour1, colour2, colour3}) {
    SetForeground(colour);
    MoveCursor(column, row);
    WriteText(text);
    Pause(delayMs);
  }
}

constexpr int kBlack = 0;
constexpr int kLightGray = 7;
constexpr int kDarkGray = 8;
constexpr int kWhite = 15;

void PlayScript() {
  ClearScreen();
  CenterText("Nacisnij enter", 12, 80);
  WaitForEnter();
  CycleColors("Nacisnij enter", 33, 12, 30, kLightGray, kDarkGray, kBlack);

  SlideInFromLeft("Napis wiezdzajacy", 15, 45, kWhite, kBlack, 10);
  AlignRight("Wyrownaj do prawej", 7, 80);
  CenterText("Ustaw na srodku", 1, 80);
  RiseFromBottom("Napis wjezdzajacy od dolu", 10, 20, kWhite, kBlack, 15);

  CycleColors("Pojawiam sie i znikam", 14, 14, 50, kDarkGray, kLightGray, kWhite);
  Pause(2000);
  CycleColors("Pojawiam sie i znikam", 14, 14, 50, kLightGray, kDarkGray, kBlack);

  CycleColors("Nacisnij enter", 1, 25, 50, kDarkGray, kLightGray, kWhite);
  WaitForEnter();
}

}  // namespace

int main() {
  initscr();
  cbreak();
  noecho();
  keypad(stdscr, TRUE);
  scrollok(stdscr, TRUE);
  start_color();
  InitPairs();
  PlayScript();
  endwin();
  return 0;
}
