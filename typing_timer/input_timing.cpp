/*
 * Reads a line of text typed at a fixed place on the console, and works out the time between two
 * clock readings. ReadField echoes each accepted key, clicks, and keeps the text in the shared
 * EnteredText, which it clears on entry, so a later call replaces the earlier text. ElapsedTime
 * stands apart from it: it turns both readings into hundredths of a second and splits the
 * difference into units.
 */
#include "typing_timer/input_timing.h"

#include <cstdint>

#include "console/char_codes.h"

namespace input_timing {

using namespace console;

ShortText EnteredText;

namespace {

constexpr Byte kFirstCharacter = 31;
constexpr Word kClickHz = 40;
constexpr Word kClickMs = 40;

constexpr std::int32_t kHundredthsPerHour = 360000;
constexpr std::int32_t kHundredthsPerMinute = 6000;
constexpr std::int32_t kHundredthsPerDay = 8640000;

void Click() {
  StartTone(kClickHz);
  Pause(kClickMs);
  StopTone();
}

std::int32_t HundredthsSinceMidnight(Word hour, Word minute, Word second, Word hundredths) {
  return hour * kHundredthsPerHour + minute * kHundredthsPerMinute + second * 100 + hundredths;
}

}  // namespace

ShortText ReadField(Byte column, Byte row, Byte maxLength) {
  MoveCursor(column, row);
  for (int i = 0; i < maxLength; ++i) WriteChar(kBlank);
  MoveCursor(column, row);

  EnteredText.Clear();
  Byte count = 0;
  bool finished = false;
  while (!finished) {
    const Byte code = ReadKeyCode();
    if (code >= kFirstCharacter) {
      // Once the field is full, further characters are dropped with no echo and no click; Enter
      // and Backspace still work.
      if (count < maxLength) {
        WriteChar(code);
        EnteredText.Append(code);
        ++count;
        Click();
      }
    } else if (code == kEnter) {
      finished = true;
    } else if (code == kBackspace && count > 0) {
      // Writing the blank moves the cursor on again, so it is stepped back twice.
      MoveCursor(static_cast<Byte>(CursorColumn() - 1), row);
      WriteChar(kBlank);
      MoveCursor(static_cast<Byte>(CursorColumn() - 1), row);
      EnteredText.DropLast();
      --count;
      Click();
    }
  }
  return EnteredText;
}

void ElapsedTime(const Word& hour1, const Word& minute1, const Word& second1,
                 const Word& hundredths1, const Word& hour2, const Word& minute2,
                 const Word& second2, const Word& hundredths2, Word& hours, Word& minutes,
                 Word& seconds, Word& hundredths) {
  const std::int32_t t1 = HundredthsSinceMidnight(hour1, minute1, second1, hundredths1);
  const std::int32_t t2 = HundredthsSinceMidnight(hour2, minute2, second2, hundredths2);
  // A start later than the end means midnight passed: 23:59:50.00 to 00:00:05.00 is 8640000 -
  // 8639000 + 500 = 1500, or 15 seconds. Equal readings give 0.
  const std::int32_t d = t1 > t2 ? kHundredthsPerDay - t1 + t2 : t2 - t1;

  std::int32_t h = 0;
  std::int32_t m = 0;
  std::int32_t s = 0;
  std::int32_t c = d;
  if (d > 99) {
    s = d / 100;
    c = d % 100;
  }
  if (s >= 60) {
    m = s / 60;
    s = s % 60;
  }
  if (m >= 60) {
    h = m / 60;
    m = m % 60;
  }
  hours = static_cast<Word>(h);
  minutes = static_cast<Word>(m);
  seconds = static_cast<Word>(s);
  hundredths = static_cast<Word>(c);
}

}  // namespace input_timing
