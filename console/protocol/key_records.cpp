#include "console/protocol/key_records.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "console/cp852.h"
#include "console/protocol/bios_keys.h"

// A record names its key by scan code, so the table is indexed by scan code,
// as the BIOS's own is; the character the record brings is what the
// keyboard's layout typed, and it is taken for the plain and Shift forms of
// the typing keys (so Caps Lock, the layout and AltGr count), while the Ctrl
// and Alt forms come from the table by the key's place on the keyboard.

namespace console {

namespace {

using keys::Char;
using keys::KeyVariants;
using keys::Scan;

// How a key's forms are found.
enum class Kind : std::uint8_t {
  kOther,   // a modifier, a lock or no key: only a character the record brings
  kTyping,  // plain and Shift: the record's character; Ctrl and Alt: the row
  kFixed,   // every form from the row
  kKeypad,  // the record's character (NumLock digits) without Ctrl or Alt, else the row
};

struct ScanRow {
  Kind kind = Kind::kOther;
  KeyVariants key{};
};

constexpr std::size_t kScanCodes = 0x80;
constexpr Key kNoKey{};
constexpr Byte kControlToKey = 0x40;  // Ctrl+letter is the letter's code minus 0x40
constexpr std::uint16_t kAltScan = 0x38;

constexpr ScanRow Typing(Key ctrl, Key alt) { return {Kind::kTyping, {kNoKey, kNoKey, ctrl, alt}}; }
constexpr ScanRow Fixed(KeyVariants key) { return {Kind::kFixed, key}; }
constexpr ScanRow Keypad(KeyVariants key) { return {Kind::kKeypad, key}; }

// The letter rows of the keyboard from their first scan code: Ctrl+letter is
// 1-26, Alt+letter is 0 and the key's scan code.
struct LetterRun {
  std::uint16_t firstScan;
  std::string_view letters;
};
constexpr auto kLetterRuns = std::to_array<LetterRun>({
    {0x10, "QWERTYUIOP"},
    {0x1E, "ASDFGHJKL"},
    {0x2C, "ZXCVBNM"},
});

struct ScanKey {
  std::uint16_t scan;
  ScanRow row;
};

// The other typing keys with the Ctrl code the BIOS has for them (none for
// most); their Alt code is their scan code.
constexpr auto kPunctuation = std::to_array<ScanKey>({
    {0x0C, Typing(Char(31), Scan(130))},  // -  (Alt: the digit row's run)
    {0x0D, Typing(kNoKey, Scan(131))},    // =
    {0x1A, Typing(Char(27), Scan(0x1A))},  // [
    {0x1B, Typing(Char(29), Scan(0x1B))},  // ]
    {0x27, Typing(kNoKey, Scan(0x27))},    // ;
    {0x28, Typing(kNoKey, Scan(0x28))},    // '
    {0x29, Typing(kNoKey, Scan(0x29))},    // `
    {0x2B, Typing(Char(28), Scan(0x2B))},  // backslash
    {0x33, Typing(kNoKey, Scan(0x33))},    // ,
    {0x34, Typing(kNoKey, Scan(0x34))},    // .
    {0x35, Typing(kNoKey, Scan(0x35))},    // /
    {0x39, Typing(Char(' '), Char(' '))},  // Space
    {0x37, Typing(Scan(150), Scan(55))},   // keypad *
    {0x4A, Typing(Scan(142), Scan(74))},   // keypad -
    {0x4E, Typing(Scan(144), Scan(78))},   // keypad +
});

constexpr auto kFixedKeys = std::to_array<ScanKey>({
    {0x01, Fixed({Char(27), Char(27), Char(27), Scan(1)})},    // Esc
    {0x0E, Fixed({Char(8), Char(8), Char(127), Scan(14)})},    // Backspace
    {0x0F, Fixed(keys::kTab)},
    {0x1C, Fixed(keys::kEnter)},
    {0x57, Fixed(keys::kF11)},
    {0x58, Fixed(keys::kF12)},
    {0x47, Keypad(keys::kHome)},
    {0x48, Keypad(keys::kUp)},
    {0x49, Keypad(keys::kPgUp)},
    {0x4B, Keypad(keys::kLeft)},
    {0x4C, Keypad(keys::kCenter)},
    {0x4D, Keypad(keys::kRight)},
    {0x4F, Keypad(keys::kEnd)},
    {0x50, Keypad(keys::kDown)},
    {0x51, Keypad(keys::kPgDn)},
    {0x52, Keypad(keys::kIns)},
    {0x53, Keypad(keys::kDel)},
});

// Keys with the enhanced flag: the gray editing and cursor keys (which never
// type digits), the keypad's Enter and '/'. Right Ctrl and Right Alt, Print
// Screen, Pause and the Windows keys are no key.
constexpr auto kEnhancedKeys = std::to_array<ScanKey>({
    {0x1C, Fixed({Char(13), Char(13), Char(10), Scan(166)})},
    {0x35, Fixed({Char('/'), Char('/'), Scan(149), Scan(164)})},
    {0x47, Fixed(keys::kHome)},
    {0x48, Fixed(keys::kUp)},
    {0x49, Fixed(keys::kPgUp)},
    {0x4B, Fixed(keys::kLeft)},
    {0x4D, Fixed(keys::kRight)},
    {0x4F, Fixed(keys::kEnd)},
    {0x50, Fixed(keys::kDown)},
    {0x51, Fixed(keys::kPgDn)},
    {0x52, Fixed(keys::kIns)},
    {0x53, Fixed(keys::kDel)},
});

using ScanTable = std::array<ScanRow, kScanCodes>;

constexpr ScanTable MakeKeys() {
  ScanTable rows{};
  // The digit row, 1 to 0 on scan codes 2-11: Alt gives 120-129, Ctrl+2 is
  // 0 and 3 (the NUL key), Ctrl+6 is 30.
  for (std::uint16_t scan = 0x02; scan <= 0x0B; ++scan) {
    rows[scan] = Typing(kNoKey, Scan(static_cast<Byte>(118 + scan)));
  }
  rows[0x03].key.ctrl = Scan(3);
  rows[0x07].key.ctrl = Char(30);
  for (const LetterRun& run : kLetterRuns) {
    for (std::size_t i = 0; i < run.letters.size(); ++i) {
      const auto scan = static_cast<std::uint16_t>(run.firstScan + i);
      rows[scan] = Typing(Char(static_cast<Byte>(run.letters[i] - kControlToKey)),
                          Scan(static_cast<Byte>(scan)));
    }
  }
  for (const ScanKey& key : kPunctuation) rows[key.scan] = key.row;
  for (const ScanKey& key : kFixedKeys) rows[key.scan] = key.row;
  for (int n = 1; n <= 10; ++n) rows[static_cast<std::size_t>(0x3A + n)] = Fixed(keys::FunctionKey(n));
  return rows;
}

constexpr ScanTable MakeEnhancedKeys() {
  ScanTable rows{};
  for (const ScanKey& key : kEnhancedKeys) rows[key.scan] = key.row;
  return rows;
}

constexpr ScanTable kKeys = MakeKeys();
constexpr ScanTable kEnhanced = MakeEnhancedKeys();

// The BIOS code of a typed character: ASCII as itself, the rest as code page
// 852 has it, if it has it.
Key Typed(char16_t character) {
  if (character == 0) return kNoKey;
  if (character < 0x80) return Char(static_cast<Byte>(character));
  if (const auto code = Cp852FromCodePoint(character)) return Char(*code);
  return kNoKey;
}

bool Has(std::uint32_t modifiers, std::uint32_t bits) { return (modifiers & bits) != 0; }

const ScanRow& RowOf(const KeyRecord& record) {
  const ScanTable& table = Has(record.modifiers, key_state::kEnhanced) ? kEnhanced : kKeys;
  static constexpr ScanRow kOther{};
  return record.scan < table.size() ? table[record.scan] : kOther;
}

Key KeyDown(const KeyRecord& record) {
  const ScanRow& row = RowOf(record);
  const std::uint32_t mods = record.modifiers;
  const bool alt = Has(mods, key_state::kLeftAlt | key_state::kRightAlt);
  const bool ctrl = Has(mods, key_state::kLeftCtrl | key_state::kRightCtrl);
  const bool shift = Has(mods, key_state::kShift);
  // AltGr (Right Alt with Left Ctrl), or Ctrl+Alt, typing a character: that
  // character, Polish letters among them.
  if (alt && ctrl && record.character >= u' ') return Typed(record.character);
  if (row.kind == Kind::kOther) return Typed(record.character);
  if (alt) return row.key.alt;
  if (ctrl) {
    // The layout's own control character (Ctrl+letter where the letter is).
    if (row.kind == Kind::kTyping && record.character > 0 && record.character < u' ') {
      return Char(static_cast<Byte>(record.character));
    }
    return row.key.ctrl;
  }
  switch (row.kind) {
    case Kind::kTyping:
      return Typed(record.character);
    case Kind::kKeypad:
      if (record.character != 0) return Typed(record.character);
      break;
    case Kind::kFixed:
    case Kind::kOther:
      break;
  }
  return shift ? row.key.shift : row.key.plain;
}

// A digit key of the keypad (not a gray key of the same scan code).
bool IsKeypadDigit(const KeyRecord& record) {
  constexpr std::array<std::uint16_t, 10> kKeypadDigitScans{0x47, 0x48, 0x49, 0x4B, 0x4C,
                                                            0x4D, 0x4F, 0x50, 0x51, 0x52};
  return (record.modifiers & key_state::kEnhanced) == 0 &&
         std::find(kKeypadDigitScans.begin(), kKeypadDigitScans.end(), record.scan) !=
             kKeypadDigitScans.end();
}

}  // namespace

std::optional<Key> BiosKeyOf(const KeyRecord& record) {
  Key key = kNoKey;
  if (record.down) {
    key = KeyDown(record);
  } else if (record.scan == kAltScan) {
    // Alt let go after a code typed on the keypad brings that character.
    key = Typed(record.character);
  }
  if (key == kNoKey) return std::nullopt;
  return key;
}

std::optional<Key> KeyRecordReader::Read(const KeyRecord& record) {
  if (record.scan == kAltScan && !record.down) {
    const bool codeTyped = std::exchange(keypadCodeTyped_, false);
    return codeTyped ? BiosKeyOf(record) : std::nullopt;
  }
  // A digit on the keypad with Alt held is a digit of a code, not a key.
  if (record.down && IsKeypadDigit(record) && (record.modifiers & key_state::kLeftAlt) != 0 &&
      (record.modifiers & (key_state::kLeftCtrl | key_state::kRightCtrl)) == 0) {
    keypadCodeTyped_ = true;
    return std::nullopt;
  }
  return BiosKeyOf(record);
}

}  // namespace console
