#pragma once

#include <cstdint>
#include <optional>

#include "console/protocol/key_decoder.h"

namespace console {

// One key event as a console that reports keys as records gives it: the
// key's scan code (set 1, without the 0xE0 prefix), the character it typed
// (UTF-16, 0 for none), the modifier state and whether it went down or up.
// Plain numbers, so the table below stays free of any host's headers.
struct KeyRecord {
  bool down = true;
  std::uint16_t scan = 0;
  char16_t character = 0;
  std::uint32_t modifiers = 0;
};

// The modifier state's bits, as the record carries them.
namespace key_state {
inline constexpr std::uint32_t kRightAlt = 0x0001;  // AltGr, with kLeftCtrl
inline constexpr std::uint32_t kLeftAlt = 0x0002;
inline constexpr std::uint32_t kRightCtrl = 0x0004;
inline constexpr std::uint32_t kLeftCtrl = 0x0008;
inline constexpr std::uint32_t kShift = 0x0010;
inline constexpr std::uint32_t kNumLock = 0x0020;
inline constexpr std::uint32_t kScrollLock = 0x0040;
inline constexpr std::uint32_t kCapsLock = 0x0080;
inline constexpr std::uint32_t kEnhanced = 0x0100;  // a gray key, or the keypad's Enter and '/'
}  // namespace key_state

// The PC BIOS code of the key a record reports: its character in ASCII or
// code page 852 (Polish letters typed with AltGr included), or 0 and a scan
// code for the function, cursor and editing keys and the Alt forms, as the
// BIOS gives them plain and with Shift, Ctrl and Alt. Nothing for a key
// going up (but Alt let go after a number typed on the keypad, which brings
// that character), a modifier alone, a dead key, a character code page 852
// does not have, or a combination the BIOS ignores.
std::optional<Key> BiosKeyOf(const KeyRecord& record);

// A console's key records read one after another, as a keyboard sends them:
// each as BiosKeyOf has it, but the keypad's digits typed with Alt held are
// a code, not keys, and Alt let go brings a character only after such a
// code. A console may put the character of an Alt+letter into the Alt's
// release as well, and that key has come already as its Alt form.
class KeyRecordReader {
 public:
  std::optional<Key> Read(const KeyRecord& record);

 private:
  bool keypadCodeTyped_ = false;
};

}  // namespace console
