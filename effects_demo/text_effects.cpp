#include "effects_demo/text_effects.h"

#include <array>
#include <string_view>

#include "console/char_codes.h"
#include "effects_demo/cursor_shape.h"

namespace text_effects {

using namespace console;

namespace {

// The row below the screen, where a rising text starts.
constexpr Byte kBelowBottomRow = 26;
constexpr Byte kHiddenCursorLine = 8;

constexpr Byte kNoticeColumn = 10;
constexpr Byte kNoticeRow = 10;
constexpr Byte kNoticeForeground = 4;   // red
constexpr Byte kNoticeBackground = 15;  // reduced to 7, light gray
constexpr std::string_view kNotice = "Tekst nie miesci sie w wyznaczonym polu";

// (width - length) modulo 256.
constexpr Byte WrappedGap(Byte width, Byte length) { return static_cast<Byte>(width - length); }

// value + step in 8 bits, wrapping modulo 256.
constexpr Byte Plus(Byte value, int step) { return static_cast<Byte>(value + step); }

void HideCursorAndSetColors(Byte foreground, Byte background) {
  cursor_shape::SetCursorShape(kHiddenCursorLine);
  SetBackground(background);
  SetForeground(foreground);
}

void WriteBlanks(Byte count) {
  for (int i = 0; i < count; ++i) WriteChar(kBlank);
}

}  // namespace

void ReportFieldOverflow() {
  MoveCursor(kNoticeColumn, kNoticeRow);
  SetForeground(kNoticeForeground);
  SetBackground(kNoticeBackground);
  WriteText(kNotice);
  EndLine();
}

void CenterText(ShortText text, Byte row, Byte width) {
  const Byte length = text.Length();
  const Byte gap = WrappedGap(width, length);
  if (width < length) ReportFieldOverflow();
  const Byte column = static_cast<Byte>(gap / 2);
  MoveCursor(column, row);
  WriteText(text);
}

void AlignRight(ShortText text, Byte row, Byte width) {
  const Byte length = text.Length();
  const Byte gap = WrappedGap(width, length);
  if (width <= length) ReportFieldOverflow();
  MoveCursor(gap, row);
  WriteText(text);
}

void SlideInFromLeft(ShortText text, Byte row, Byte distance, Byte foreground, Byte background,
                     Byte delayMs) {
  HideCursorAndSetColors(foreground, background);
  const Byte length = text.Length();
  if (length > kColumns || length + distance > kColumns) ReportFieldOverflow();
  // i runs from 0 to distance; checked before stepping, so 255 ends too.
  for (Byte i = 0;; ++i) {
    Pause(delayMs);
    MoveCursor(Plus(i, 1), row);
    WriteText(text);
    // Rubs out the previous frame's first character; in the first frame the
    // move to column 0 is refused and the blank lands after the text.
    MoveCursor(i, row);
    WriteChar(kBlank);
    if (i == distance) break;
  }
}

void RiseFromBottom(ShortText text, Byte column, Byte steps, Byte foreground, Byte background,
                    Byte delayMs) {
  HideCursorAndSetColors(foreground, background);
  Byte currentRow = kBelowBottomRow;
  const Byte length = text.Length();
  if (column + length >= kColumns || steps > kRows) ReportFieldOverflow();
  if (steps == 0) return;
  // i runs from 1 to steps; checked before stepping, so 255 ends too.
  for (Byte i = 1;; ++i) {
    Pause(delayMs);
    currentRow = Plus(currentRow, -1);
    MoveCursor(column, currentRow);
    WriteText(text);
    // Rubs out the previous frame on the row below; in the first frame the
    // move to row 26 is refused and the blanks follow the text.
    MoveCursor(column, Plus(currentRow, 1));
    WriteBlanks(length);
    if (i == steps) break;
  }
}

void CycleColors(ShortText text, Byte column, Byte row, Byte delayMs, Byte color1, Byte color2,
                 Byte color3) {
  for (const Byte color : std::array{color1, color2, color3}) {
    SetForeground(color);
    MoveCursor(column, row);
    WriteText(text);
    Pause(delayMs);
  }
}

}  // namespace text_effects
