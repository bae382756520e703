#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "console/screen.h"

// A lower bound on the bytes that turn a terminal showing one screen into one
// showing the next, counted the way a cell-diffing renderer has to pay.

inline constexpr std::array<std::string_view, 8> kLowerBoundDefinition = {
    "Lower bound of a frame (the change from one shown screen to the next), cells taken",
    "row by row, left to right:",
    " - each cell whose glyph or colours change costs its glyph's UTF-8 bytes;",
    " - reaching a changed cell away from the cursor costs the shortest cursor move (CUP, CHA,",
    "   VPA, CUF/CUB/CUU/CUD, CR, BS, LF), or the unchanged cells between rewritten if shorter;",
    " - a changed cell in other colours than those in force costs the shortest SGR for the",
    "   difference (5 bytes for foreground or background alone, 8 for both);",
    " - hiding or showing the cursor costs 6 bytes, a shown cursor its move. No erase or scroll.",
};

// Where the terminal's cursor stands and what is in force after the frames
// drawn so far.
struct TerminalPen {
  int column = 1;
  int row = 1;
  console::Byte attribute = console::kStartAttribute;
  bool cursorVisible = true;
};

// The pen of a terminal that shows `screen`: the cursor where the screen has
// it, the screen's current attribute in force.
TerminalPen PenShowing(const console::Screen& screen);

// The bound for the frame from `from` to `to`; moves `pen` on to where that
// frame leaves it.
std::size_t FrameLowerBound(const console::Screen& from, const console::Screen& to,
                            TerminalPen& pen);

// The fewest bytes of a cursor move, and of an SGR from one attribute to
// another (0 when they are the same).
std::size_t MoveBytes(int fromColumn, int fromRow, int toColumn, int toRow);
std::size_t ColourBytes(console::Byte from, console::Byte to);
