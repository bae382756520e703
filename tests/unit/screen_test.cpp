/*
 * Drives a Screen directly and compares its cursor, cells and event counts with fixed
 * expectations. The tests place the cursor with MoveCursor, feed bytes through Write, one at a
 * time, and read the result back. Columns and rows count from 1, so (80, 25) is the last cell.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "console/test_device/test_device.h"

namespace console {
namespace {

void WriteAll(Screen& screen, std::string_view text) {
  for (char c : text) screen.Write(static_cast<Byte>(c));
}

struct CursorCase {
  const char* name;
  int startColumn, startRow;
  std::string written;
  int column, row;
  // Expected scroll count: 240 characters from (1, 25) fill the bottom row three times, each fill
  // scrolling once, so the cursor is back at (1, 25) after 3 scrolls.
  int scrolls;
};

TEST(Screen, CursorRulesOfTheTeletype) {
  const CursorCase cases[] = {
      {"plain character advances", 5, 3, "x", 6, 3, 0},
      {"past column 80 wraps to the next row", 80, 3, "x", 1, 4, 0},
      {"column 80 of row 25 scrolls at once", 80, 25, "x", 1, 25, 1},
      {"backspace steps left", 5, 3, "\b", 4, 3, 0},
      {"backspace stops at column 1", 1, 3, "\b", 1, 3, 0},
      {"line feed keeps the column", 7, 3, "\n", 7, 4, 0},
      {"line feed on row 25 scrolls", 7, 25, "\n", 7, 25, 1},
      {"carriage return goes to column 1", 7, 3, "\r", 1, 3, 0},
      {"bell does not move", 7, 3, "\a", 7, 3, 0},
      {"two rows of text from column 1", 1, 1, std::string(160, 'y'), 1, 3, 0},
      {"a screenful past the bottom scrolls per row", 1, 25, std::string(240, 'y'), 1, 25, 3},
  };
  for (const auto& c : cases) {
    // A new screen per case keeps cursor and scroll count from carrying over.
    Screen screen;
    screen.MoveCursor(c.startColumn, c.startRow);
    WriteAll(screen, c.written);
    EXPECT_EQ(screen.CursorColumn(), c.column) << c.name;
    EXPECT_EQ(screen.CursorRow(), c.row) << c.name;
    EXPECT_EQ(screen.TakeEvents().scrolls, c.scrolls) << c.name;
  }
}

TEST(Screen, ControlCodesOtherThanTheFourAreShown) {
  Screen screen;
  for (int code = 0; code < 32; ++code) {
    if (code == 7 || code == 8 || code == 10 || code == 13) continue;
    // Every code lands in the same cell, so ending at column 2 proves it took exactly one cell.
    screen.MoveCursor(1, 1);
    screen.Write(static_cast<Byte>(code));
    EXPECT_EQ(screen.At(1, 1).ch, code);
    EXPECT_EQ(screen.CursorColumn(), 2) << code;
  }
  // Read before the 7 is written, so the zero covers just the codes shown above.
  EXPECT_EQ(screen.TakeEvents().bells, 0);
  screen.Write(7);
  EXPECT_EQ(screen.TakeEvents().bells, 1);
}

TEST(Screen, MovesOutsideTheScreenAreIgnored) {
  const int refused[][2] = {{0, 5}, {81, 5}, {5, 0}, {5, 26}, {0, 0}, {255, 255}};
  for (const auto& move : refused) {
    Screen screen;
    // A start inside the screen tells an ignored move from a clamped one: clamping (81, 5) would
    // give (80, 5).
    screen.MoveCursor(10, 12);
    screen.MoveCursor(move[0], move[1]);
    EXPECT_EQ(screen.CursorColumn(), 10);
    EXPECT_EQ(screen.CursorRow(), 12);
  }
  Screen screen;
  screen.MoveCursor(80, 25);
  EXPECT_EQ(screen.CursorColumn(), 80);
  EXPECT_EQ(screen.CursorRow(), 25);
}

TEST(Screen, ScrollMovesRowsUpAndBlanksTheBottomInTheCurrentAttribute) {
  Screen screen;
  for (int row = 1; row <= kRows; ++row) {
    screen.MoveCursor(1, row);
    // At most five characters, so even row 25 stays short of column 80 and nothing scrolls yet.
    WriteAll(screen, "row" + std::to_string(row));
  }
  // Changed only after the rows are filled, so the blanked row differs from the moved ones, which
  // keep their attribute.
  screen.SetAttribute(0x1F);
  screen.MoveCursor(1, 25);
  screen.Write('\n');
  EXPECT_EQ(RowText(screen, 1), "row2");
  EXPECT_EQ(RowText(screen, 24), "row25");
  EXPECT_EQ(RowText(screen, 25), "");
  EXPECT_EQ(screen.At(1, 25).attribute, 0x1F);
  EXPECT_EQ(screen.At(80, 25).attribute, 0x1F);
  EXPECT_EQ(screen.At(1, 24).attribute, kStartAttribute);
}

TEST(Screen, ClearBlanksInTheCurrentAttributeAndHomesTheCursor) {
  Screen screen;
  screen.MoveCursor(40, 20);
  screen.Write('x');
  screen.SetAttribute(0x4E);
  screen.Clear();
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 1);
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      // ASSERT ends the test at the first wrong cell instead of reporting each one.
      ASSERT_EQ(screen.At(column, row), (Cell{' ', 0x4E}));
    }
  }
}

}  // namespace
}  // namespace console
