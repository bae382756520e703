#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "console/device.h"
#include "console/protocol/key_decoder.h"
#include "console/protocol/key_queue.h"
#include "console/short_text.h"

namespace console {

// The keyboard as every device has it: the bytes a terminal sends, decoded
// into PC key codes and queued for the program's key waits. Free of I/O and
// of clocks: the device reads at most Room() bytes, feeds them with the time
// they came (on any clock that counts milliseconds from a start of its
// choosing), wakes by Deadline() while a sequence is held back and tells the
// time then, so that a lone Escape is told from the start of a sequence.
class KeyInput {
 public:
  using Millis = KeyDecoder::Millis;

  // With `ctrlZSuspends`, Ctrl+Z is not queued but asks for a suspend.
  explicit KeyInput(bool ctrlZSuspends) : queue_(ctrlZSuspends) {}

  // Decodes bytes that came at `now` and queues the keys they complete.
  void Feed(std::span<const Byte> bytes, Millis now);
  // Time has come to `now`: what was held back and is due by then is queued.
  void Expire(Millis now);
  // No byte will come again: what is held back is queued as if it had timed
  // out, and once the queue is empty a key wait gets a break.
  void End();
  bool Ended() const { return queue_.InputEnded(); }

  // When Expire must next be called, while bytes are held back.
  std::optional<Millis> Deadline() const { return decoder_.Deadline(); }
  // How many bytes the device may read now; none while the queue is full, so
  // what the keyboard sends beyond it waits where it is (the terminal, the
  // page) and the queue never grows past its capacity and one read's keys.
  std::size_t Room() const { return queue_.Room(); }

  // What a key wait returns now (KeyQueue::Next).
  std::optional<KeyWait> Next() { return queue_.Next(); }
  void RequestBreak() { queue_.RequestBreak(); }
  bool BreakRequested() const { return queue_.BreakRequested(); }
  // Forgets the queued keys and the break request; a sequence half come
  // stays held back, to be completed by the bytes still to come.
  void Discard() { queue_.Discard(); }
  // True when Ctrl+Z came since the last call.
  bool TakeSuspendRequest() { return queue_.TakeSuspendRequest(); }

 private:
  void QueueDecoded();

  KeyDecoder decoder_;
  KeyQueue queue_;
  std::vector<Key> decoded_;
};

}  // namespace console
