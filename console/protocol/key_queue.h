#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <span>

#include "console/device.h"
#include "console/protocol/key_decoder.h"
#include "console/short_text.h"

namespace console {

// The keys the keyboard has delivered and the program has not read yet, with
// the two things that end a key wait without a key: a break request (Ctrl+C,
// which is never queued) and the end of input. Free of I/O: the terminal
// device feeds it decoder output and asks it what a key wait returns.
class KeyQueue {
 public:
  // How many codes the queue holds before it counts as full.
  static constexpr std::size_t kCapacity = 4096;

  // With `ctrlZSuspends`, Ctrl+Z is not queued but asks for a suspend, as a
  // terminal's job control would.
  explicit KeyQueue(bool ctrlZSuspends) : ctrlZSuspends_(ctrlZSuspends) {}

  // Appends decoded keys; a key without a character code queues 0 and then
  // its scan code.
  void Add(std::span<const Key> keys);
  void RequestBreak() { breakRequested_ = true; }
  // The keyboard's input has ended: once the queue is empty, a key wait gets
  // a break.
  void EndInput() { inputEnded_ = true; }

  bool BreakRequested() const { return breakRequested_; }
  // How many more codes fit before the queue counts as full. A full queue
  // still takes what is added (no key is ever dropped), but the device reads
  // no more input until there is room, so the queue never grows past
  // kCapacity and one read's worth of keys.
  std::size_t Room() const { return codes_.size() < kCapacity ? kCapacity - codes_.size() : 0; }
  bool InputEnded() const { return inputEnded_; }
  // What a key wait returns now: a break request ahead of any queued key, the
  // next key, a break when the input has ended and nothing is left; nothing
  // while the wait must go on.
  std::optional<KeyWait> Next();
  // Forgets the queued keys and the break request; an ended input stays ended.
  void Discard();
  // True when Ctrl+Z came since the last call.
  bool TakeSuspendRequest();

 private:
  static constexpr Byte kCtrlC = 3;
  static constexpr Byte kCtrlZ = 26;

  bool ctrlZSuspends_;
  std::deque<Byte> codes_;
  bool breakRequested_ = false;
  bool inputEnded_ = false;
  bool suspendRequested_ = false;
};

}  // namespace console
