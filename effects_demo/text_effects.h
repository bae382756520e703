#pragma once

#include "console/console.h"

// Placing and animating one short text on the 80x25 screen. Every operation
// works in 8-bit arithmetic: lengths, columns, rows and counters wrap modulo
// 256, and a move outside the screen is refused by the console, so a text
// that does not fit still gets drawn, wherever the cursor happens to be.
namespace text_effects {

using console::Byte;
using console::ShortText;

// Shows "Tekst nie miesci sie w wyznaczonym polu" at column 10, row 10, in red
// on light gray, and ends the line. The colours stay in force.
void ReportFieldOverflow();

// Writes `text` centred in a field of `width` columns from the left edge, at
// column (width - length) mod 256 div 2, in the colours in force.
void CenterText(ShortText text, Byte row, Byte width);

// Writes `text` at column (width - length) mod 256, so that it ends in column
// width - 1, in the colours in force. A text as long as the field is refused.
void AlignRight(ShortText text, Byte row, Byte width);

// Hides the cursor and moves `text` along `row` from column 1 to column
// distance + 1, one column per frame, pausing before each frame.
void SlideInFromLeft(ShortText text, Byte row, Byte distance, Byte foreground, Byte background,
                     Byte delayMs);

// Hides the cursor and raises `text` at `column` from row 25 up `steps` rows,
// one row per frame, pausing before each frame.
void RiseFromBottom(ShortText text, Byte column, Byte steps, Byte foreground, Byte background,
                    Byte delayMs);

// Writes `text` at (column, row) in the foreground colours 1, 2 and 3 in turn,
// pausing after each; the background stays as it is.
void CycleColors(ShortText text, Byte column, Byte row, Byte delayMs, Byte color1, Byte color2,
                 Byte color3);

}  // namespace text_effects
