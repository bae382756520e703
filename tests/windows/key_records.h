// The console key records a PC keyboard (US layout, Polish programmer's
// letters under AltGr, Num Lock on) sends for a key, named as the suites'
// key senders name them: "a", "shift+z", "ctrl+Up", "alt+F3", "altgr+l",
// "Return", "Prior". Modifiers come as their own records around the key,
// AltGr as Windows makes it: Left Ctrl and Right Alt.

#pragma once

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace key_records {

// A `ch` and `shifted` of 0 mean the key gives no character, as with the arrows and F1 to F12. A
// one-character `name` marks a typing key: CharacterOf and KeyTyping both test the name's length
// for this.
struct Key {
  std::string_view name;
  WORD virtualKey;
  WORD scanCode;
  wchar_t ch;         // alone
  wchar_t shifted;    // with Shift
  bool enhanced;      // the grey keys beside the typing keys
};

inline constexpr Key kKeys[] = {
    {"space", VK_SPACE, 0x39, L' ', L' ', false},
    {"Return", VK_RETURN, 0x1C, L'\r', L'\r', false},
    {"Tab", VK_TAB, 0x0F, L'\t', L'\t', false},
    {"BackSpace", VK_BACK, 0x0E, L'\b', L'\b', false},
    {"Escape", VK_ESCAPE, 0x01, 0x1B, 0x1B, false},
    {"backslash", VK_OEM_5, 0x2B, L'\\', L'|', false},
    {"Up", VK_UP, 0x48, 0, 0, true},
    {"Down", VK_DOWN, 0x50, 0, 0, true},
    {"Left", VK_LEFT, 0x4B, 0, 0, true},
    {"Right", VK_RIGHT, 0x4D, 0, 0, true},
    {"Home", VK_HOME, 0x47, 0, 0, true},
    {"End", VK_END, 0x4F, 0, 0, true},
    {"Insert", VK_INSERT, 0x52, 0, 0, true},
    {"Delete", VK_DELETE, 0x53, 0, 0, true},
    {"Prior", VK_PRIOR, 0x49, 0, 0, true},
    {"Next", VK_NEXT, 0x51, 0, 0, true},
    {"F1", VK_F1, 0x3B, 0, 0, false},
    {"F2", VK_F2, 0x3C, 0, 0, false},
    {"F3", VK_F3, 0x3D, 0, 0, false},
    {"F4", VK_F4, 0x3E, 0, 0, false},
    {"F5", VK_F5, 0x3F, 0, 0, false},
    {"F6", VK_F6, 0x40, 0, 0, false},
    {"F7", VK_F7, 0x41, 0, 0, false},
    {"F8", VK_F8, 0x42, 0, 0, false},
    {"F9", VK_F9, 0x43, 0, 0, false},
    {"F10", VK_F10, 0x44, 0, 0, false},
    {"F11", VK_F11, 0x57, 0, 0, false},
    {"F12", VK_F12, 0x58, 0, 0, false},
    {"a", 'A', 0x1E, L'a', L'A', false},
    {"b", 'B', 0x30, L'b', L'B', false},
    {"c", 'C', 0x2E, L'c', L'C', false},
    {"d", 'D', 0x20, L'd', L'D', false},
    {"e", 'E', 0x12, L'e', L'E', false},
    {"f", 'F', 0x21, L'f', L'F', false},
    {"g", 'G', 0x22, L'g', L'G', false},
    {"h", 'H', 0x23, L'h', L'H', false},
    {"i", 'I', 0x17, L'i', L'I', false},
    {"j", 'J', 0x24, L'j', L'J', false},
    {"k", 'K', 0x25, L'k', L'K', false},
    {"l", 'L', 0x26, L'l', L'L', false},
    {"m", 'M', 0x32, L'm', L'M', false},
    {"n", 'N', 0x31, L'n', L'N', false},
    {"o", 'O', 0x18, L'o', L'O', false},
    {"p", 'P', 0x19, L'p', L'P', false},
    {"q", 'Q', 0x10, L'q', L'Q', false},
    {"r", 'R', 0x13, L'r', L'R', false},
    {"s", 'S', 0x1F, L's', L'S', false},
    {"t", 'T', 0x14, L't', L'T', false},
    {"u", 'U', 0x16, L'u', L'U', false},
    {"v", 'V', 0x2F, L'v', L'V', false},
    {"w", 'W', 0x11, L'w', L'W', false},
    {"x", 'X', 0x2D, L'x', L'X', false},
    {"y", 'Y', 0x15, L'y', L'Y', false},
    {"z", 'Z', 0x2C, L'z', L'Z', false},
    {"1", '1', 0x02, L'1', L'!', false},
    {"2", '2', 0x03, L'2', L'@', false},
    {"3", '3', 0x04, L'3', L'#', false},
    {"4", '4', 0x05, L'4', L'$', false},
    {"5", '5', 0x06, L'5', L'%', false},
    {"6", '6', 0x07, L'6', L'^', false},
    {"7", '7', 0x08, L'7', L'&', false},
    {"8", '8', 0x09, L'8', L'*', false},
    {"9", '9', 0x0A, L'9', L'(', false},
    {"0", '0', 0x0B, L'0', L')', false},
};

// The Polish programmer's layout: AltGr with these letters, Shift for the
// capitals.
struct AltGrLetter {
  char base;
  wchar_t ch;
  wchar_t shifted;
};
// The `base` is matched against the one-letter names in kKeys. Two letters are built on z, so x
// carries U+017A while z itself carries U+017C.
inline constexpr AltGrLetter kAltGrLetters[] = {
    {'a', L'\u0105', L'\u0104'}, {'c', L'\u0107', L'\u0106'}, {'e', L'\u0119', L'\u0118'},
    {'l', L'\u0142', L'\u0141'}, {'n', L'\u0144', L'\u0143'}, {'o', L'\u00F3', L'\u00D3'},
    {'s', L'\u015B', L'\u015A'}, {'x', L'\u017A', L'\u0179'}, {'z', L'\u017C', L'\u017B'},
};

// Every record RecordsOf makes has this bit, before, during and after the modifiers.
inline constexpr DWORD kNumLock = NUMLOCK_ON;

// `state` is the bit that identifies a modifier: kAlt and kRightAlt share their virtual key and
// scan code, and differ only in name, this bit and `enhanced`.
struct Modifier {
  std::string_view name;
  WORD virtualKey;
  WORD scanCode;
  DWORD state;
  bool enhanced;
};
inline constexpr Modifier kShift{"shift", VK_SHIFT, 0x2A, SHIFT_PRESSED, false};
inline constexpr Modifier kCtrl{"ctrl", VK_CONTROL, 0x1D, LEFT_CTRL_PRESSED, false};
inline constexpr Modifier kAlt{"alt", VK_MENU, 0x38, LEFT_ALT_PRESSED, false};
inline constexpr Modifier kRightAlt{"altgr", VK_MENU, 0x38, RIGHT_ALT_PRESSED, true};

// `state` goes into the record as given, so the caller must already have added ENHANCED_KEY where
// the key needs it. A `ch` of 0 stands for a key without a character.
inline INPUT_RECORD Record(bool down, WORD virtualKey, WORD scanCode, wchar_t ch, DWORD state) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  record.Event.KeyEvent.wVirtualScanCode = scanCode;
  record.Event.KeyEvent.uChar.UnicodeChar = ch;
  record.Event.KeyEvent.dwControlKeyState = state;
  return record;
}

// Gives at least one part, even for an empty name, which is what lets RecordsOf take the last one
// unchecked. "shift+altgr+l" gives "shift", "altgr", "l"; a name ending in "+" gives an empty last
// part.
inline std::vector<std::string> SplitPlus(std::string_view name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t plus; (plus = name.find('+', start)) != std::string_view::npos;) {
    parts.emplace_back(name.substr(start, plus - start));
    start = plus + 1;
  }
  parts.emplace_back(name.substr(start));
  return parts;
}

inline bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // std::tolower is undefined for negative values, which a plain char can hold, hence the casts.
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// The character a key gives with the modifiers held, as a PC keyboard's
// Windows layout makes it.
inline wchar_t CharacterOf(const Key& key, bool shift, bool ctrl, bool alt, bool altGr) {
  // AltGr is settled before Ctrl and Alt are looked at. A key with no Polish letter, such as b,
  // gives 0 here and not its plain character.
  if (altGr) {
    for (const AltGrLetter& letter : kAltGrLetters) {
      if (key.name.size() == 1 && key.name[0] == letter.base) return shift ? letter.shifted : letter.ch;
    }
    return 0;
  }
  const wchar_t plain = shift ? key.shifted : key.ch;
  // Only Ctrl without Alt makes control codes; Ctrl and Alt together fall through to the plain
  // character.
  if (ctrl && !alt) {
    // The letter's place in the alphabet: c gives 'c' - 'a' + 1 = 3. The next line does the same
    // for capitals, so Shift makes no difference to the code.
    if (plain >= L'a' && plain <= L'z') return static_cast<wchar_t>(plain - L'a' + 1);
    if (plain >= L'A' && plain <= L'Z') return static_cast<wchar_t>(plain - L'A' + 1);
    if (key.virtualKey == VK_OEM_5) return 0x1C;
    if (key.virtualKey == VK_RETURN) return L'\n';
    if (key.virtualKey == VK_BACK) return 0x7F;
    if (key.virtualKey == VK_SPACE) return L' ';
    return 0;
  }
  return plain;
}

// The records of a key with modifiers: each modifier pressed, the key down
// and up, the modifiers released; nothing for an unknown name.
inline std::optional<std::vector<INPUT_RECORD>> RecordsOf(std::string_view name) {
  std::vector<std::string> parts = SplitPlus(name);
  // The key is the last part and all before it are modifiers. It is copied because pop_back
  // destroys the string that back() refers to.
  const std::string keyName = parts.back();
  parts.pop_back();
  std::vector<Modifier> held;
  for (const std::string& part : parts) {
    const Modifier* found = nullptr;
    for (const Modifier* modifier : {&kShift, &kCtrl, &kAlt, &kRightAlt}) {
      if (SameName(part, modifier->name)) found = modifier;
    }
    // One unknown modifier refuses the whole name, so a caller never gets records for only part of
    // it.
    if (!found) return std::nullopt;
    // Windows gives AltGr a Left Ctrl of its own.
    if (found == &kRightAlt) held.push_back(kCtrl);
    // The order in the name is kept, as it becomes the order of pressing: "shift+altgr+l" holds
    // Shift, Left Ctrl, Right Alt.
    held.push_back(*found);
  }
  const Key* key = nullptr;
  for (const Key& candidate : kKeys) {
    // Longer names match in either case, so "up" finds "Up", but one-character names must match
    // exactly: "A" is unknown and the capital is asked for as "shift+a".
    if (candidate.name == keyName || (keyName.size() > 1 && SameName(candidate.name, keyName))) {
      key = &candidate;
    }
  }
  if (!key) return std::nullopt;
  const auto holds = [&](const Modifier& modifier) {
    // `held` has copies, so modifiers are compared by state bit, not by address.
    return std::any_of(held.begin(), held.end(),
                       [&](const Modifier& m) { return m.state == modifier.state; });
  };
  const bool altGr = holds(kRightAlt);
  // With AltGr held, `held` also contains the Left Ctrl that comes with it; that one must not
  // count as a Ctrl of its own.
  const wchar_t ch =
      CharacterOf(*key, holds(kShift), holds(kCtrl) && !altGr, holds(kAlt), altGr);
  std::vector<INPUT_RECORD> records;
  DWORD state = kNumLock;
  for (const Modifier& modifier : held) {
    // The bit is set before the record is made, so a press already shows its own modifier as held.
    // ENHANCED_KEY is added to the single record and kept out of `state`, or it would mark the
    // keys that follow.
    state |= modifier.state;
    records.push_back(Record(true, modifier.virtualKey, modifier.scanCode, 0,
                             state | (modifier.enhanced ? ENHANCED_KEY : 0)));
  }
  // The arrows and editing keys share scan codes with the numeric pad; ENHANCED_KEY tells them
  // apart.
  const DWORD keyState = state | (key->enhanced ? ENHANCED_KEY : 0);
  records.push_back(Record(true, key->virtualKey, key->scanCode, ch, keyState));
  records.push_back(Record(false, key->virtualKey, key->scanCode, ch, keyState));
  // Released in reverse order, each bit cleared before its record is made. "altgr+l" thus gives
  // six records: Left Ctrl down, Right Alt down, l down and up with U+0142, Right Alt up with the
  // Left Ctrl bit still set, then Left Ctrl up with Num Lock alone.
  for (auto modifier = held.rbegin(); modifier != held.rend(); ++modifier) {
    state &= ~modifier->state;
    records.push_back(Record(false, modifier->virtualKey, modifier->scanCode, 0,
                             state | (modifier->enhanced ? ENHANCED_KEY : 0)));
  }
  return records;
}

// The key that types `ch`: a letter, a digit or space, a capital with Shift,
// a Polish letter with AltGr; nothing for another character.
inline std::optional<std::string> KeyTyping(wchar_t ch) {
  // Answered first, since the loop passes over "space" as a longer name.
  if (ch == L' ') return "space";
  for (const Key& key : kKeys) {
    // Without this, a `ch` of 0 would match the first key that gives no character, and L'\r' would
    // match Return.
    if (key.name.size() != 1) continue;
    if (key.ch == ch) return std::string(key.name);
    // L'!' gives "shift+1" and L'A' gives "shift+a", names that RecordsOf takes as they are.
    if (key.shifted == ch) return "shift+" + std::string(key.name);
  }
  for (const AltGrLetter& letter : kAltGrLetters) {
    if (letter.ch == ch) return std::string("altgr+") + letter.base;
    if (letter.shifted == ch) return std::string("shift+altgr+") + letter.base;
  }
  return std::nullopt;
}

}  // namespace key_records
