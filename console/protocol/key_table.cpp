#include "console/protocol/key_table.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "console/protocol/bios_keys.h"

namespace console::keys {

namespace {

struct SequenceRow {
  Introducer introducer;
  Byte final;
  int number;  // CSI n ~ and CSI n letter; 0 for a letter with none or 1; kBare
  KeyVariants key;
  Modifiers implied = 0;
};

using enum Introducer;

// One row a sequence. The modifier parameter (CSI 1;m X, CSI n;m ~, SS3 m X)
// and an ESC in front add to `implied`; rxvt's '$', '^' and '@' finals are the
// '~' rows with Shift, Ctrl and Ctrl+Shift (TildeFinalModifiers).
constexpr auto kSequences = std::to_array<SequenceRow>({
    // CSI letter forms: xterm, VTE, Konsole, kitty, alacritty, Windows Terminal,
    // tmux, screen; the Linux console and rxvt for the arrows.
    {kCsi, 'A', 0, kUp},
    {kCsi, 'B', 0, kDown},
    {kCsi, 'C', 0, kRight},
    {kCsi, 'D', 0, kLeft},
    {kCsi, 'H', 0, kHome},
    {kCsi, 'F', 0, kEnd},
    {kCsi, 'E', 0, kCenter},
    {kCsi, 'G', 0, kCenter},  // Linux console
    {kCsi, 'P', 0, FunctionKey(1)},
    {kCsi, 'Q', 0, FunctionKey(2)},
    {kCsi, 'R', 0, FunctionKey(3)},  // also a cursor report; only row 1 matches
    {kCsi, 'S', 0, FunctionKey(4)},
    {kCsi, 'Z', 0, kTab, kShift},  // back-tab

    // rxvt: Shift+arrows
    {kCsi, 'a', 0, kUp, kShift},
    {kCsi, 'b', 0, kDown, kShift},
    {kCsi, 'c', 0, kRight, kShift},
    {kCsi, 'd', 0, kLeft, kShift},

    // SS3: cursor keys in application mode, F1-F4 everywhere, Konsole's SS3 m X.
    {kSs3, 'A', 0, kUp},
    {kSs3, 'B', 0, kDown},
    {kSs3, 'C', 0, kRight},
    {kSs3, 'D', 0, kLeft},
    {kSs3, 'H', 0, kHome},
    {kSs3, 'F', 0, kEnd},
    {kSs3, 'E', 0, kCenter},
    {kSs3, 'P', 0, FunctionKey(1)},
    {kSs3, 'Q', 0, FunctionKey(2)},
    {kSs3, 'R', 0, FunctionKey(3)},
    {kSs3, 'S', 0, FunctionKey(4)},

    // rxvt: Ctrl+arrows
    {kSs3, 'a', 0, kUp, kCtrl},
    {kSs3, 'b', 0, kDown, kCtrl},
    {kSs3, 'c', 0, kRight, kCtrl},
    {kSs3, 'd', 0, kLeft, kCtrl},

    // Application keypad (after DECKPAM), Konsole's Shift+Return
    {kSs3, 'M', 0, kEnter},
    {kSs3, 'j', 0, KeypadChar('*')},
    {kSs3, 'k', 0, KeypadChar('+')},
    {kSs3, 'l', 0, KeypadChar(',')},
    {kSs3, 'm', 0, KeypadChar('-')},
    {kSs3, 'n', 0, KeypadChar('.')},
    {kSs3, 'o', 0, KeypadChar('/')},
    {kSs3, 'p', 0, KeypadChar('0')},
    {kSs3, 'q', 0, KeypadChar('1')},
    {kSs3, 'r', 0, KeypadChar('2')},
    {kSs3, 's', 0, KeypadChar('3')},
    {kSs3, 't', 0, KeypadChar('4')},
    {kSs3, 'u', 0, KeypadChar('5')},
    {kSs3, 'v', 0, KeypadChar('6')},
    {kSs3, 'w', 0, KeypadChar('7')},
    {kSs3, 'x', 0, KeypadChar('8')},
    {kSs3, 'y', 0, KeypadChar('9')},
    {kSs3, 'X', 0, KeypadChar('=')},

    // CSI n ~: editing keys everywhere; 1/4 Home/End on Linux, tmux, screen;
    // 7/8 Home/End on rxvt.
    {kCsi, '~', 1, kHome},
    {kCsi, '~', 2, kIns},
    {kCsi, '~', 3, kDel},
    {kCsi, '~', 4, kEnd},
    {kCsi, '~', 5, kPgUp},
    {kCsi, '~', 6, kPgDn},
    {kCsi, '~', 7, kHome},
    {kCsi, '~', 8, kEnd},

    // CSI n ~: function keys; 11-14 are rxvt's F1-F4 (and kitty's F3 with
    // modifiers, 13;m~). Bracketed-paste markers 200~ and 201~ are left out
    // on purpose: they are dropped like any unknown sequence.
    {kCsi, '~', 11, FunctionKey(1)},
    {kCsi, '~', 12, FunctionKey(2)},
    {kCsi, '~', 13, FunctionKey(3)},
    {kCsi, '~', 14, FunctionKey(4)},
    {kCsi, '~', 15, FunctionKey(5)},
    {kCsi, '~', 17, FunctionKey(6)},
    {kCsi, '~', 18, FunctionKey(7)},
    {kCsi, '~', 19, FunctionKey(8)},
    {kCsi, '~', 20, FunctionKey(9)},
    {kCsi, '~', 21, FunctionKey(10)},
    {kCsi, '~', 23, kF11},
    {kCsi, '~', 24, kF12},

    // Linux console and rxvt: Shift+F3..F10 arrive as F13..F20.
    {kCsi, '~', 25, FunctionKey(3), kShift},
    {kCsi, '~', 26, FunctionKey(4), kShift},
    {kCsi, '~', 28, FunctionKey(5), kShift},
    {kCsi, '~', 29, FunctionKey(6), kShift},
    {kCsi, '~', 31, FunctionKey(7), kShift},
    {kCsi, '~', 32, FunctionKey(8), kShift},
    {kCsi, '~', 33, FunctionKey(9), kShift},
    {kCsi, '~', 34, FunctionKey(10), kShift},

    // st outside keypad-transmit mode: editing keys as the VT100 editing
    // functions they resemble. Its Home (and Ctrl+Home) is CSI H, above.
    {kCsi, 'P', kBare, kDel},          // DCH
    {kCsi, 'M', kBare, kDel, kCtrl},   // DL; the X10 mouse opener when bytes follow
    {kCsi, 'K', 2, kDel, kShift},      // EL 2
    {kCsi, 'h', 4, kIns},              // IRM on
    {kCsi, 'l', 4, kIns, kShift},      // IRM off
    {kCsi, 'L', kBare, kIns, kCtrl},   // IL
    {kCsi, 'J', kBare, kEnd, kCtrl},   // ED
    {kCsi, 'K', kBare, kEnd, kShift},  // EL
    {kCsi, 'J', 2, kHome, kShift},     // ED 2

    // Linux console: F1-F5 as CSI [ A..E
    {kLinux, 'A', 0, FunctionKey(1)},
    {kLinux, 'B', 0, FunctionKey(2)},
    {kLinux, 'C', 0, FunctionKey(3)},
    {kLinux, 'D', 0, FunctionKey(4)},
    {kLinux, 'E', 0, FunctionKey(5)},
});

struct TildeFinal {
  Byte final;
  Modifiers modifiers;
};

// xterm's '~' and rxvt's modified forms of the same rows.
constexpr auto kTildeFinals = std::to_array<TildeFinal>({
    {'~', 0},
    {'$', kShift},
    {'^', kCtrl},
    {'@', kCtrl | kShift},
});

// The main block of a US keyboard, each row in scan-code order with its
// shifted characters and the Alt code of its first key. Alt+key is the same
// with and without Shift (Alt wins over Shift).
struct KeyboardRow {
  std::string_view keys;
  std::string_view shifted;
  Byte firstAltCode;
};

constexpr auto kKeyboardRows = std::to_array<KeyboardRow>({
    {"1234567890-=", "!@#$%^&*()_+", 120},  // Alt+1 .. Alt+= are 120..131
    {"qwertyuiop[]", "QWERTYUIOP{}", 16},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 30},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 43},
});

constexpr std::size_t kAscii = 128;
constexpr Byte kControlToKey = 0x40;  // Ctrl+key sends the key's code minus 0x40

struct ByteKey {
  Byte byte;
  Key key;
};

// ESC + these bytes: Alt+Backspace, Alt+Tab, Alt+Enter (CR, or LF from
// Ctrl+Alt+J and tmux), Alt+Esc, Alt+Space.
constexpr auto kAltSpecials = std::to_array<ByteKey>({
    {0x08, Scan(14)},
    {0x09, Scan(165)},
    {0x0A, Scan(28)},
    {0x0D, Scan(28)},
    {0x1B, Scan(1)},
    {0x20, Char(' ')},
    {0x7F, Scan(14)},
});

// Bytes typed alone that do not stand for themselves.
constexpr auto kPlainSpecials = std::to_array<ByteKey>({
    {0x00, Scan(3)},  // Ctrl+2, Ctrl+Space
    {0x08, Char(8)},
    {0x0A, Char(13)},  // LF: Ctrl+J, tmux's keypad Enter
    {0x7F, Char(8)},   // DEL: Backspace
});

constexpr std::array<Key, kAscii> MakeAltKeys() {
  std::array<Key, kAscii> keys{};
  for (const KeyboardRow& row : kKeyboardRows) {
    for (std::size_t i = 0; i < row.keys.size(); ++i) {
      const Key key = Scan(static_cast<Byte>(row.firstAltCode + i));
      keys[static_cast<Byte>(row.keys[i])] = key;
      keys[static_cast<Byte>(row.shifted[i])] = key;
    }
  }
  // Ctrl+Alt+key is Alt+key: Ctrl+A is Alt+A, Ctrl+@ Alt+2, Ctrl+^ Alt+6.
  for (std::size_t control = 0; control < 0x20; ++control) {
    keys[control] = keys[control + kControlToKey];
  }
  for (const ByteKey& special : kAltSpecials) keys[special.byte] = special.key;
  return keys;
}

constexpr std::array<Key, kAscii> MakePlainKeys() {
  std::array<Key, kAscii> keys{};
  for (std::size_t code = 0; code < kAscii; ++code) keys[code] = Char(static_cast<Byte>(code));
  for (const ByteKey& special : kPlainSpecials) keys[special.byte] = special.key;
  return keys;
}

constexpr std::array<Key, kAscii> kAltKeys = MakeAltKeys();
constexpr std::array<Key, kAscii> kPlainKeys = MakePlainKeys();

static_assert(std::none_of(kAltKeys.begin(), kAltKeys.end(), [](Key key) { return key == Key{}; }),
              "every ESC + byte pair is some Alt key");

}  // namespace

std::optional<Key> SequenceKey(Introducer introducer, Byte final, int number, Modifiers modifiers) {
  const auto row = std::find_if(kSequences.begin(), kSequences.end(), [&](const SequenceRow& r) {
    return r.introducer == introducer && r.final == final && r.number == number;
  });
  if (row == kSequences.end()) return std::nullopt;
  return Pick(row->key, static_cast<Modifiers>(row->implied | modifiers));
}

std::optional<Modifiers> TildeFinalModifiers(Byte final) {
  const auto entry = std::find_if(kTildeFinals.begin(), kTildeFinals.end(),
                                  [&](const TildeFinal& t) { return t.final == final; });
  if (entry == kTildeFinals.end()) return std::nullopt;
  return entry->modifiers;
}

Key PlainKey(Byte ascii) { return kPlainKeys[ascii % kAscii]; }

Key AltKey(Byte ascii) { return kAltKeys[ascii % kAscii]; }

}  // namespace console::keys
