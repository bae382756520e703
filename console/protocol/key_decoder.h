#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "console/short_text.h"

namespace console {

// One key as the PC BIOS reports it: a character code, or 0 and a scan code
// for a key without one (Up is {0, 72}).
struct Key {
  Byte code = 0;
  Byte scan = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

// Turns the bytes a terminal sends into PC BIOS key codes. Free of I/O: it is
// fed bytes with the time they arrived, and told when time passes, so a
// lone Escape (no further byte within kEscapeTimeout) can be told from the
// start of a sequence.
class KeyDecoder {
 public:
  using Millis = std::chrono::milliseconds;
  static constexpr Millis kEscapeTimeout{50};

  // Decodes bytes that arrived at `now`; complete keys are appended to `out`.
  // What was held back and is due by `now` is resolved first (Expire).
  void Feed(std::span<const Byte> bytes, Millis now, std::vector<Key>& out);
  // Resolves what has waited since its first byte for kEscapeTimeout or more:
  // a lone ESC becomes Escape, ESC ESC Alt+Esc, a bare `ESC [` / `ESC O`
  // Alt+[ / Alt+O; a longer stalled sequence or UTF-8 character is dropped.
  void Expire(Millis now, std::vector<Key>& out);
  // When Expire must next be called, if some input is held back.
  std::optional<Millis> Deadline() const;
  // The input has ended: resolves everything held back as if it had timed out.
  void Finish(std::vector<Key>& out);

 private:
  // What the bytes held back are so far.
  enum class State : std::uint8_t {
    kGround,        // nothing held back
    kEscape,        // ESC: Escape, or Alt with the next byte
    kEscapeEscape,  // ESC ESC: Alt+Esc, or Alt with a sequence
    kSequence,      // ESC [ or ESC O and the parameter bytes after it
    kLinux,         // ESC [ [: the Linux console's F1-F5, one byte to come
    kMouse,         // ESC [ M: an X10 mouse report, raw bytes to come, or st's Ctrl+Del
    kUtf8,          // the first bytes of a UTF-8 character
  };
  // A sequence is capped at 32 bytes; this many parameter bytes are kept.
  static constexpr std::size_t kMaxParameterBytes = 30;

  // Decodes one byte, first with what is held back, then on its own if it
  // cannot continue that.
  void Take(Byte byte, Millis now, std::vector<Key>& out);
  bool Continue(Byte byte, std::vector<Key>& out);
  void Start(Byte byte, Millis now, std::vector<Key>& out);
  void StartUtf8(Byte lead);
  bool ContinueSequence(Byte byte, std::vector<Key>& out);
  bool ContinueUtf8(Byte byte, std::vector<Key>& out);
  void CompleteSequence(Byte final, std::vector<Key>& out);
  std::optional<Key> SequenceKey(Byte final) const;
  void PushBareMouseOpener(std::vector<Key>& out) const;
  void ResolveHeld(std::vector<Key>& out);
  void Reset();

  State state_ = State::kGround;
  Millis since_{0};      // when the first held-back byte arrived
  bool alt_ = false;     // an ESC came before the sequence
  Byte introducer_ = 0;  // '[' or 'O'
  std::array<Byte, kMaxParameterBytes> parameters_{};
  std::size_t parameterCount_ = 0;
  bool overlong_ = false;   // parameter bytes were lost to the cap
  bool digitsOnly_ = true;  // rxvt's '$' ends a sequence only after digits
  int bytesToCome_ = 0;     // UTF-8 continuation or mouse report bytes
  char32_t codePoint_ = 0;
  Byte nextLowest_ = 0;  // the range the next UTF-8 byte must be in
  Byte nextHighest_ = 0;
};

}  // namespace console
