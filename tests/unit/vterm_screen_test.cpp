#include "tests/support/vterm_screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using console::Byte;

TEST(VtermScreenTest, ColoursReadBackAsPcAttributes) {
  struct Case {
    const char* sgr;
    std::optional<Byte> attribute;
  };
  const Case cases[] = {
      {"\x1b[0;37;40m", 0x07},    // light gray on black
      {"\x1b[0;34;41m", 0x41},    // PC blue is ANSI 4, PC red ANSI 1
      {"\x1b[0;33;46m", 0x36},    // brown is ANSI 3, cyan stays 6
      {"\x1b[0;97;44m", 0x1F},    // bright foreground
      {"\x1b[0;94;40;5m", 0x89},  // blink in bit 7
      {"\x1b[0m", std::nullopt},  // the terminal's own colours
      {"\x1b[0;37m", std::nullopt},
      {"\x1b[0;40m", std::nullopt},
      {"\x1b[0;37;100m", std::nullopt},  // bright background is no PC colour
      {"\x1b[0;1;37;40m", std::nullopt},
      {"\x1b[0;7;37;40m", std::nullopt},
      {"\x1b[0;38;5;200;40m", std::nullopt},
      {"\x1b[0;38;2;1;2;3;40m", std::nullopt},
  };
  for (const Case& c : cases) {
    VtermScreen vt(10, 2);
    vt.Feed(std::string(c.sgr) + "X");
    EXPECT_EQ(vt.AttributeAt(1, 1), c.attribute) << c.sgr + 1;
    EXPECT_EQ(vt.CharAt(1, 1), U'X');
  }
}

TEST(VtermScreenTest, CursorVisibilityShapeAndBells) {
  VtermScreen vt(10, 3);
  EXPECT_TRUE(vt.CursorVisible());
  EXPECT_EQ(vt.CursorShape(), VtermScreen::Shape::kDefault);
  vt.Feed("\x1b[?25l\x1b[2 q\x1b[3;4H\a\a");
  EXPECT_FALSE(vt.CursorVisible());
  EXPECT_EQ(vt.CursorShape(), VtermScreen::Shape::kBlock);
  EXPECT_EQ(vt.CursorColumn(), 4);
  EXPECT_EQ(vt.CursorRow(), 3);
  EXPECT_EQ(vt.Bells(), 2);
  vt.Feed("\x1b[?25h\x1b[4 q");
  EXPECT_TRUE(vt.CursorVisible());
  EXPECT_EQ(vt.CursorShape(), VtermScreen::Shape::kUnderline);
}

TEST(VtermScreenTest, DifferencesNameCellsAndCursor) {
  console::Screen screen;
  VtermScreen vt(80, 25);
  // A fresh terminal shows default colours: every cell differs.
  EXPECT_NE(vt.DifferencesFrom(screen), "");

  std::string paint = "\x1b[0;37;40m";
  for (int row = 1; row <= 25; ++row) {
    paint += "\x1b[" + std::to_string(row) + ";1H" + std::string(80, ' ');
  }
  vt.Feed(paint + "\x1b[1;1H");
  EXPECT_EQ(vt.DifferencesFrom(screen), "");

  vt.Feed("\x1b[5;3HA\x1b[1;1H");
  const std::string differences = vt.DifferencesFrom(screen);
  EXPECT_NE(differences.find("(3,5)"), std::string::npos) << differences;

  vt.Feed("\x1b[5;3H \x1b[2;2H");
  EXPECT_NE(vt.DifferencesFrom(screen).find("cursor"), std::string::npos);
  screen.MoveCursor(2, 2);
  EXPECT_EQ(vt.DifferencesFrom(screen), "");
}

TEST(VtermScreenTest, OnlyTheGridInsideTheTerminalCounts) {
  console::Screen screen;
  screen.MoveCursor(70, 20);  // outside: not checked
  VtermScreen vt(40, 10);
  std::string paint = "\x1b[0;37;40m";
  for (int row = 1; row <= 10; ++row) {
    paint += "\x1b[" + std::to_string(row) + ";1H" + std::string(40, ' ');
  }
  vt.Feed(paint);
  EXPECT_EQ(vt.DifferencesFrom(screen), "");
}

// Rows of spaces below the cursor, as a program that paints every cell
// leaves them, then a shell's lines and a smaller window: the cursor stays on
// the screen and what comes next is drawn there.
TEST(VtermScreenTest, ShrinkingKeepsTheCursorOnTheScreen) {
  VtermScreen vt(80, 25);
  std::string paint = "\x1b[0;37;40m";
  for (int row = 1; row <= 25; ++row) {
    paint += "\x1b[" + std::to_string(row) + ";1H" + std::string(80, ' ');
  }
  vt.Feed(paint + "\x1b[0m\x1b[4;6H\r\n[1]+  Stopped\r\n$ ");
  vt.Resize(80, 10);
  ASSERT_GE(vt.CursorRow(), 1);
  ASSERT_LE(vt.CursorRow(), 10);
  vt.Feed("\r\x1b[K$ fg\r\n");
  EXPECT_GE(vt.CursorRow(), 1);
  EXPECT_LE(vt.CursorRow(), 10);
  EXPECT_NE(vt.RowText(vt.CursorRow() - 1).find("$ fg"), std::string::npos);
}

}  // namespace
