#pragma once

#include <optional>
#include <string_view>

#include "console/short_text.h"

namespace console {

// The Unicode character that shows PC code `code` as the PC's code page 852
// character set does: 1-31 and 127 as the control-code glyphs (smiley, card
// suits, arrows, house), 128-255 as code page 852, 0 as a blank.
char32_t GlyphOf(Byte code);
// The same glyph, UTF-8 encoded.
std::string_view GlyphUtf8(Byte code);
// The code page 852 code (128-255) of a typed non-ASCII character, if the
// code page has it.
std::optional<Byte> Cp852FromCodePoint(char32_t codePoint);

}  // namespace console
