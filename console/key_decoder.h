#pragma once

#include <chrono>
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
  void Feed(std::span<const Byte> bytes, Millis now, std::vector<Key>& out);
  // Resolves what has waited since its first byte for kEscapeTimeout or more:
  // a lone ESC becomes Escape, a stalled sequence is dropped.
  void Expire(Millis now, std::vector<Key>& out);
  // When Expire must next be called, if some input is held back.
  std::optional<Millis> Deadline() const;
  // The input has ended: resolves everything held back as if it had timed out.
  void Finish(std::vector<Key>& out);

 private:
  // ... decoder state: the bytes held back and when the first of them arrived
};

}  // namespace console
