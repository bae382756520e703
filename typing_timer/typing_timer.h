#pragma once

#include "console/console.h"

namespace typing_timer {

// The current time of day.
void ReadClock(console::Word& hour, console::Word& minute, console::Word& second,
               console::Word& hundredths);

// The program: asks for up to ten characters and shows what was typed and how
// long it took.
void Run();

}  // namespace typing_timer
