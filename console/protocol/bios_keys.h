#pragma once

// The BIOS codes of the named keys, plain and with Shift, Ctrl and Alt: the
// same for every way keys arrive (terminal sequences, key records).

#include "console/protocol/key_table.h"

namespace console::keys {

constexpr Key Char(Byte code) { return Key{code, 0}; }
constexpr Key Scan(Byte scan) { return Key{0, scan}; }

// Keys without a character code: their scan code plain, with Shift, Ctrl, Alt.
constexpr KeyVariants Extended(Byte plain, Byte shift, Byte ctrl, Byte alt) {
  return {Scan(plain), Scan(shift), Scan(ctrl), Scan(alt)};
}
// F1-F10 run in four blocks of ten: 59, Shift 84, Ctrl 94, Alt 104.
constexpr KeyVariants FunctionKey(int n) {
  const auto offset = static_cast<Byte>(n - 1);
  return Extended(static_cast<Byte>(59 + offset), static_cast<Byte>(84 + offset),
                  static_cast<Byte>(94 + offset), static_cast<Byte>(104 + offset));
}
// The application keypad types its character whatever the modifiers.
constexpr KeyVariants KeypadChar(char c) {
  const Key key = Char(static_cast<Byte>(c));
  return {key, key, key, key};
}

inline constexpr KeyVariants kUp = Extended(72, 72, 141, 152);
inline constexpr KeyVariants kDown = Extended(80, 80, 145, 160);
inline constexpr KeyVariants kLeft = Extended(75, 75, 115, 155);
inline constexpr KeyVariants kRight = Extended(77, 77, 116, 157);
inline constexpr KeyVariants kHome = Extended(71, 71, 119, 151);
inline constexpr KeyVariants kEnd = Extended(79, 79, 117, 159);
inline constexpr KeyVariants kPgUp = Extended(73, 73, 132, 153);
inline constexpr KeyVariants kPgDn = Extended(81, 81, 118, 161);
inline constexpr KeyVariants kIns = Extended(82, 82, 146, 162);
inline constexpr KeyVariants kDel = Extended(83, 83, 147, 163);
inline constexpr KeyVariants kF11 = Extended(133, 135, 137, 139);
inline constexpr KeyVariants kF12 = Extended(134, 136, 138, 140);
// Keypad 5 with NumLock off; Shift gives the digit, Alt nothing of its own.
inline constexpr KeyVariants kCenter{Scan(76), Char('5'), Scan(143), Scan(76)};
inline constexpr KeyVariants kTab{Char(9), Scan(15), Scan(148), Scan(165)};
inline constexpr KeyVariants kEnter{Char(13), Char(13), Char(10), Scan(28)};

}  // namespace console::keys
