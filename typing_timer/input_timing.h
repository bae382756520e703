#pragma once

#include "console/console.h"

namespace input_timing {

using console::Byte;
using console::ShortText;
using console::Word;

// What ReadField has taken in so far; it keeps its value after ReadField
// returns, for the main flow to read.
extern ShortText EnteredText;

// Reads a field of at most `maxLength` characters at (column, row), one key at
// a time, with echo, a click per accepted key, and Backspace. Returns on
// Enter with a copy of EnteredText. The field and the cell after it must lie
// on one row.
ShortText ReadField(Byte column, Byte row, Byte maxLength);

// The time from the first reading to the second (the next day if the second
// is earlier on the clock), as hours, minutes, seconds and hundredths. All
// inputs are read before any result is written, so the results may be the
// second reading's own variables.
void ElapsedTime(const Word& hour1, const Word& minute1, const Word& second1,
                 const Word& hundredths1, const Word& hour2, const Word& minute2,
                 const Word& second2, const Word& hundredths2, Word& hours, Word& minutes,
                 Word& seconds, Word& hundredths);

}  // namespace input_timing
