/*
 * Checks how keyboard records, each with a down flag, scan code, UTF-16 character and modifier
 * flags, turn into keys made of a character code and a scan code. Most tests pass tables of single
 * records through ExpectKeys to BiosKeyOf, which sees one record at a time. The Alt release test
 * feeds whole sequences to a KeyRecordReader instead, because what a release brings depends on the
 * records before it. Keys are compared as text, so a missing key can be compared like any other
 * result.
 */
#include "console/protocol/key_records.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace console {
namespace {

using namespace key_state;

// AltGr arrives as right Alt together with left Ctrl, so its records look like a Ctrl+Alt
// combination. Only the character they carry shows that a letter was typed.
constexpr std::uint32_t kAltGr = kRightAlt | kLeftCtrl;

struct RecordCase {
  const char* name;
  KeyRecord record;
  // Empty when the record must give no key at all, as for a dead key or a modifier pressed alone.
  std::optional<Key> key;
};

// Takes an int so that codes such as 0xA5 can be passed directly; the cast is needed because
// braces refuse a narrowing conversion.
constexpr Key Char(int code) { return Key{static_cast<Byte>(code), 0}; }
constexpr Key Scan(int scan) { return Key{0, static_cast<Byte>(scan)}; }

// A character of 0 means the key types none, and a scan code of 0 means no physical key is known,
// as with pasted text.
KeyRecord Down(std::uint16_t scan, char16_t character, std::uint32_t modifiers = 0) {
  return KeyRecord{true, scan, character, modifiers};
}

// Both numbers are shown because either alone is ambiguous: Ctrl+6 is "30/0" while Alt+A is
// "0/30".
std::string Shown(const std::optional<Key>& key) {
  if (!key) return "no key";
  return std::to_string(key->code) + "/" + std::to_string(key->scan);
}

void ExpectKeys(const RecordCase* begin, const RecordCase* end) {
  for (const RecordCase* c = begin; c != end; ++c) {
    EXPECT_EQ(Shown(BiosKeyOf(c->record)), Shown(c->key)) << c->name;
  }
}

TEST(KeyRecords, CharactersAsTheLayoutTypesThem) {
  // The record's character decides, not the key's position: scan code 0x15 with 'z' gives z. A
  // character missing from code page 852 gives no key instead of a substitute. Releases give
  // nothing, except that of Alt (0x38) when it carries a character: U+0105 becomes 0xA5.
  const RecordCase cases[] = {
      {"a", Down(0x1E, u'a'), Char('a')},
      {"Shift+a", Down(0x1E, u'A', kShift), Char('A')},
      {"Caps Lock a", Down(0x1E, u'A', kCapsLock), Char('A')},
      {"Shift+1", Down(0x02, u'!', kShift), Char('!')},
      {"Space", Down(0x39, u' '), Char(' ')},
      {"a German layout's z on the US y key", Down(0x15, u'z'), Char('z')},
      {"keypad * - +", Down(0x4A, u'-'), Char('-')},
      {"a character with no key (pasted)", Down(0, u'x'), Char('x')},
      {"a character code page 852 lacks", Down(0, u'\u20AC'), std::nullopt},
      {"a dead key", Down(0x1A, 0), std::nullopt},
      {"Shift alone", Down(0x2A, 0, kShift), std::nullopt},
      {"Ctrl alone", Down(0x1D, 0, kLeftCtrl), std::nullopt},
      {"a key let go", KeyRecord{false, 0x1E, u'a', 0}, std::nullopt},
      {"Alt let go after keypad digits", KeyRecord{false, 0x38, u'\u0105', 0}, Char(0xA5)},
  };
  ExpectKeys(std::begin(cases), std::end(cases));
}

// Records in the order a keyboard sends them: the key Alt+letter brings comes
// with its down record, and a console that repeats the letter in the Alt's
// release adds nothing; a code typed on the keypad comes with the release.
TEST(KeyRecords, AltLetGoBringsACharacterOnlyAfterACodeOnTheKeypad) {
  // Gives no key itself. The last case uses it twice to check that the second press starts afresh:
  // if the keypad code of the first were still remembered, the second release would add "120/0"
  // after "0/45".
  const KeyRecord altDown = Down(0x38, 0, kLeftAlt);
  const struct {
    const char* name;
    std::vector<KeyRecord> records;
    std::vector<std::string> keys;
  } cases[] = {
      {"Alt+a, the a in the Alt's release too",
       {altDown, Down(0x1E, u'a', kLeftAlt), KeyRecord{false, 0x1E, u'a', kLeftAlt},
        KeyRecord{false, 0x38, u'a', 0}},
       {"0/30"}},
      {"Alt, keypad 1 6 5, Alt let go",
       {altDown, Down(0x4F, 0, kLeftAlt), Down(0x4D, 0, kLeftAlt), Down(0x4C, 0, kLeftAlt),
        KeyRecord{false, 0x38, u'\u0105', 0}},
       {"165/0"}},
      {"a keypad code, then Alt+x",
       {altDown, Down(0x4D, 0, kLeftAlt), Down(0x4C, 0, kLeftAlt), KeyRecord{false, 0x38, u'A', 0},
        altDown, Down(0x2D, u'x', kLeftAlt), KeyRecord{false, 0x38, u'x', 0}},
       {"65/0", "0/45"}},
  };
  for (const auto& c : cases) {
    // Each case needs its own reader, since a reader remembers earlier records and would carry an
    // Alt press into the next case.
    KeyRecordReader reader;
    std::vector<std::string> keys;
    for (const KeyRecord& record : c.records) {
      // Records without a key are left out, so the list is shorter than the input: the five
      // records of Alt with keypad 1 6 5 leave just "165/0".
      if (const std::optional<Key> key = reader.Read(record)) keys.push_back(Shown(key));
    }
    EXPECT_EQ(keys, c.keys) << c.name;
  }
}

TEST(KeyRecords, PolishLettersWithAltGrInCodePage852) {
  // A character typed with AltGr must win over the Alt and Ctrl flags; otherwise AltGr+a would
  // give scan code 30, as Alt+A does, and not 0xA5. The last row shows the fallback: with no
  // character, the same flags do mean Alt.
  const RecordCase cases[] = {
      {"AltGr+a", Down(0x1E, u'\u0105', kAltGr), Char(0xA5)},
      {"AltGr+c", Down(0x2E, u'\u0107', kAltGr), Char(0x86)},
      {"AltGr+e", Down(0x12, u'\u0119', kAltGr), Char(0xA9)},
      {"AltGr+l", Down(0x26, u'\u0142', kAltGr), Char(0x88)},
      {"AltGr+n", Down(0x31, u'\u0144', kAltGr), Char(0xE4)},
      {"AltGr+o", Down(0x18, u'\u00F3', kAltGr), Char(0xA2)},
      {"AltGr+s", Down(0x1F, u'\u015B', kAltGr), Char(0x98)},
      {"AltGr+x", Down(0x2D, u'\u017A', kAltGr), Char(0xAB)},
      {"AltGr+z", Down(0x2C, u'\u017C', kAltGr), Char(0xBE)},
      {"AltGr+Shift+a", Down(0x1E, u'\u0104', kAltGr | kShift), Char(0xA4)},
      {"AltGr+Shift+l", Down(0x26, u'\u0141', kAltGr | kShift), Char(0x9D)},
      {"AltGr+Shift+z", Down(0x2C, u'\u017B', kAltGr | kShift), Char(0xBD)},
      {"Left Alt + Right Ctrl typing", Down(0x1E, u'\u0105', kLeftAlt | kRightCtrl), Char(0xA5)},
      {"AltGr with no character is Alt", Down(0x1E, 0, kAltGr), Scan(30)},
  };
  ExpectKeys(std::begin(cases), std::end(cases));
}

TEST(KeyRecords, CtrlAndAltFormsByTheKeysPlace) {
  // Ctrl with a letter gives its place in the alphabet, found from the scan code if the character
  // is 0: 0x2C is Z, so 26. Alt with a letter gives the scan code itself, Q being 0x10 or 16. Alt
  // with the digit row adds 118: key 1 has scan code 2 and gives 120, key 0 has 11 and gives 129.
  // When Ctrl and Alt are both down without a character, Alt wins.
  const RecordCase cases[] = {
      {"Ctrl+C is 3, the break", Down(0x2E, 3, kLeftCtrl), Char(3)},
      {"Ctrl+A", Down(0x1E, 1, kLeftCtrl), Char(1)},
      {"Ctrl+Z with no character given", Down(0x2C, 0, kRightCtrl), Char(26)},
      {"Ctrl+[", Down(0x1A, 27, kLeftCtrl), Char(27)},
      {"Ctrl+2", Down(0x03, 0, kLeftCtrl), Scan(3)},
      {"Ctrl+6", Down(0x07, 30, kLeftCtrl), Char(30)},
      {"Ctrl+1: the BIOS has none", Down(0x02, 0, kLeftCtrl), std::nullopt},
      {"Alt+Q", Down(0x10, u'q', kLeftAlt), Scan(16)},
      {"Alt+M", Down(0x32, u'm', kLeftAlt), Scan(50)},
      {"Alt+Shift+A", Down(0x1E, u'A', kLeftAlt | kShift), Scan(30)},
      {"Alt+1", Down(0x02, u'1', kLeftAlt), Scan(120)},
      {"Alt+0", Down(0x0B, u'0', kLeftAlt), Scan(129)},
      {"Alt+=", Down(0x0D, u'=', kLeftAlt), Scan(131)},
      {"Alt+Space", Down(0x39, u' ', kLeftAlt), Char(' ')},
      {"Alt+Ctrl+A is Alt+A", Down(0x1E, 0, kLeftAlt | kLeftCtrl), Scan(30)},
      {"Ctrl+keypad -", Down(0x4A, u'-', kLeftCtrl), Scan(142)},
  };
  ExpectKeys(std::begin(cases), std::end(cases));
}

TEST(KeyRecords, ControlKeysAndTheirModifiedForms) {
  // The main and keypad Enter share scan code 0x1C, and only kEnhanced tells them apart. It makes
  // no difference to the plain key, 13 for both, but with Alt the main one gives 28 and the keypad
  // one 166.
  const RecordCase cases[] = {
      {"Enter", Down(0x1C, u'\r'), Char(13)},
      {"Ctrl+Enter", Down(0x1C, u'\n', kLeftCtrl), Char(10)},
      {"Alt+Enter", Down(0x1C, u'\r', kLeftAlt), Scan(28)},
      {"keypad Enter", Down(0x1C, u'\r', kEnhanced), Char(13)},
      {"Alt+keypad Enter", Down(0x1C, u'\r', kEnhanced | kLeftAlt), Scan(166)},
      {"Backspace", Down(0x0E, 8), Char(8)},
      {"Ctrl+Backspace", Down(0x0E, 127, kLeftCtrl), Char(127)},
      {"Alt+Backspace", Down(0x0E, 8, kLeftAlt), Scan(14)},
      {"Esc", Down(0x01, 27), Char(27)},
      {"Alt+Esc", Down(0x01, 27, kLeftAlt), Scan(1)},
      {"Tab", Down(0x0F, u'\t'), Char(9)},
      {"Shift+Tab", Down(0x0F, u'\t', kShift), Scan(15)},
      {"Ctrl+Tab", Down(0x0F, 0, kLeftCtrl), Scan(148)},
      {"Alt+Tab", Down(0x0F, 0, kLeftAlt), Scan(165)},
      {"keypad /", Down(0x35, u'/', kEnhanced), Char('/')},
      {"Ctrl+keypad /", Down(0x35, u'/', kEnhanced | kLeftCtrl), Scan(149)},
  };
  ExpectKeys(std::begin(cases), std::end(cases));
}

TEST(KeyRecords, FunctionKeysInTheirFourBlocks) {
  // F1 to F10 give their scan code plus an offset: none plain, 25 with Shift, 35 with Ctrl, 45
  // with Alt. Ctrl+F5 is 63 + 35 = 98. F11 and F12 lie outside that scheme and take pairs from 133
  // on, in the same order of modifiers, so Alt+F12 is 140.
  const RecordCase cases[] = {
      {"F1", Down(0x3B, 0), Scan(59)},
      {"F10", Down(0x44, 0), Scan(68)},
      {"Shift+F1", Down(0x3B, 0, kShift), Scan(84)},
      {"Ctrl+F5", Down(0x3F, 0, kLeftCtrl), Scan(98)},
      {"Alt+F10", Down(0x44, 0, kLeftAlt), Scan(113)},
      {"F11", Down(0x57, 0), Scan(133)},
      {"F12", Down(0x58, 0), Scan(134)},
      {"Shift+F11", Down(0x57, 0, kShift), Scan(135)},
      {"Ctrl+F12", Down(0x58, 0, kRightCtrl), Scan(138)},
      {"Alt+F12", Down(0x58, 0, kLeftAlt), Scan(140)},
  };
  ExpectKeys(std::begin(cases), std::end(cases));
}

TEST(KeyRecords, EditingAndCursorKeysGrayAndOnTheKeypad) {
  // Gray keys and keypad keys share scan codes. Without kEnhanced a character in the record is
  // typed, so 0x48 with '8' gives '8'; with it the character is ignored and 0x53 stays 83 even
  // when '.' comes along. Shift changes nothing for Up, while the Ctrl forms follow no common
  // offset: Up goes from 72 to 141, Left from 75 to 115.
  const RecordCase cases[] = {
      {"gray Up", Down(0x48, 0, kEnhanced), Scan(72)},
      {"Up without the enhanced flag", Down(0x48, 0), Scan(72)},
      {"Shift+Up", Down(0x48, 0, kEnhanced | kShift), Scan(72)},
      {"Ctrl+Up", Down(0x48, 0, kEnhanced | kLeftCtrl), Scan(141)},
      {"Alt+Up", Down(0x48, 0, kEnhanced | kLeftAlt), Scan(152)},
      {"Ctrl+Left", Down(0x4B, 0, kEnhanced | kRightCtrl), Scan(115)},
      {"Ctrl+Right", Down(0x4D, 0, kEnhanced | kLeftCtrl), Scan(116)},
      {"Home", Down(0x47, 0, kEnhanced), Scan(71)},
      {"Ctrl+Home", Down(0x47, 0, kEnhanced | kLeftCtrl), Scan(119)},
      {"End", Down(0x4F, 0, kEnhanced), Scan(79)},
      {"Ctrl+End", Down(0x4F, 0, kEnhanced | kLeftCtrl), Scan(117)},
      {"PgUp", Down(0x49, 0, kEnhanced), Scan(73)},
      {"Ctrl+PgUp", Down(0x49, 0, kEnhanced | kLeftCtrl), Scan(132)},
      {"PgDn", Down(0x51, 0, kEnhanced), Scan(81)},
      {"Ctrl+PgDn", Down(0x51, 0, kEnhanced | kLeftCtrl), Scan(118)},
      {"Insert", Down(0x52, 0, kEnhanced), Scan(82)},
      {"Ctrl+Insert", Down(0x52, 0, kEnhanced | kLeftCtrl), Scan(146)},
      {"Delete", Down(0x53, 0, kEnhanced), Scan(83)},
      {"Alt+Delete", Down(0x53, 0, kEnhanced | kLeftAlt), Scan(163)},
      {"gray Delete never types the keypad's '.'", Down(0x53, u'.', kEnhanced), Scan(83)},
      {"keypad 8 with NumLock", Down(0x48, u'8', kNumLock), Char('8')},
      {"keypad . with NumLock", Down(0x53, u'.', kNumLock), Char('.')},
      {"keypad 5 without NumLock", Down(0x4C, 0), Scan(76)},
      {"Ctrl+keypad 5", Down(0x4C, 0, kLeftCtrl), Scan(143)},
      {"Right Ctrl alone", Down(0x1D, 0, kEnhanced | kRightCtrl), std::nullopt},
  };
  ExpectKeys(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace console
