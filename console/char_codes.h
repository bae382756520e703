#pragma once

#include "console/short_text.h"

namespace console {

// Codes that mean something to the console: written, the first four act
// instead of showing a glyph; read, Backspace and Enter are these keys.
inline constexpr Byte kBell = 7;
inline constexpr Byte kBackspace = 8;
inline constexpr Byte kLineFeed = 10;
inline constexpr Byte kCarriageReturn = 13;
inline constexpr Byte kEnter = kCarriageReturn;
inline constexpr Byte kBlank = ' ';

}  // namespace console
