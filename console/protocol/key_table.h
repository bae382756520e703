#pragma once

// The data behind KeyDecoder: which BIOS code each terminal key sequence and
// each ESC-prefixed byte stands for. Private to the decoder.

#include <cstdint>
#include <optional>

#include "console/protocol/key_decoder.h"

namespace console::keys {

// Modifier bits as the xterm modifier parameter carries them (m = 1 + bits).
using Modifiers = std::uint8_t;
constexpr Modifiers kShift = 1;
constexpr Modifiers kAlt = 2;
constexpr Modifiers kCtrl = 4;
constexpr Modifiers kMeta = 8;  // taken as Alt

// What one key gives plain and with each modifier, as the BIOS reports it.
struct KeyVariants {
  Key plain;
  Key shift;
  Key ctrl;
  Key alt;
};

// Alt wins over Ctrl, Ctrl over Shift; Meta counts as Alt.
constexpr Key Pick(const KeyVariants& key, Modifiers modifiers) {
  if ((modifiers & (kAlt | kMeta)) != 0) return key.alt;
  if ((modifiers & kCtrl) != 0) return key.ctrl;
  if ((modifiers & kShift) != 0) return key.shift;
  return key.plain;
}

// How a sequence starts: `ESC [`, `ESC O`, or the Linux console's `ESC [ [`.
enum class Introducer : std::uint8_t { kCsi, kSs3, kLinux };

// The `number` of a letter final sent with no parameter at all. st sends its
// editing keys so (`CSI P` is Delete), while the same final after a number 1
// and a modifier is another key (`CSI 1;5P` is Ctrl+F1). The decoder looks a
// bare letter up under kBare first, then under 0.
constexpr int kBare = -1;

// The key for a complete sequence: its introducer, its final byte, its first
// numeric parameter (rows ending in '~', and letter finals after a number
// such as st's `CSI 4 h`; 0 for a letter final with none or 1; kBare above)
// and the modifiers already encoded in the sequence itself, to which those of
// the modifier parameter and of an ESC prefix are added. nullopt: not a key.
std::optional<Key> SequenceKey(Introducer introducer, Byte final, int number, Modifiers modifiers);

// The modifiers that rxvt's finals of the `CSI n ~` rows stand for: '~' none,
// '$' Shift, '^' Ctrl, '@' Ctrl+Shift. nullopt: not such a final.
std::optional<Modifiers> TildeFinalModifiers(Byte final);

// The key for one byte 0-127 typed on its own (ESC aside).
Key PlainKey(Byte ascii);
// The key for ESC followed by that byte 0-127 (Alt+key; ESC, '[' and 'O'
// give Alt+Esc, Alt+[ and Alt+O, though the decoder takes them as the start of
// a sequence while more follows).
Key AltKey(Byte ascii);

}  // namespace console::keys
