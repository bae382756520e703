/*
 * Sorts decoded keys into queued bytes and sticky flags, from which Next answers a key wait.
 */
#include "console/protocol/key_queue.h"

#include <utility>

namespace console {

void KeyQueue::Add(std::span<const Key> keys) {
  for (const Key& key : keys) {
    if (key.code == kCtrlC) {
      breakRequested_ = true;
    } else if (key.code == kCtrlZ && ctrlZSuspends_) {
      suspendRequested_ = true;
    } else {
      codes_.push_back(key.code);
      // Alt+A, for one, queues 0 and 30, so reading it takes two Next calls.
      if (key.code == 0) codes_.push_back(key.scan);
    }
  }
}

std::optional<KeyWait> KeyQueue::Next() {
  // The flag stays set here, so every call reports the break until Discard.
  if (breakRequested_) return KeyWait{true, 0};
  if (!codes_.empty()) {
    const Byte code = codes_.front();
    codes_.pop_front();
    return KeyWait{false, code};
  }
  if (inputEnded_) return KeyWait{true, 0};
  return std::nullopt;
}

void KeyQueue::Discard() {
  codes_.clear();
  // A pending suspend request is kept.
  breakRequested_ = false;
}

bool KeyQueue::TakeSuspendRequest() { return std::exchange(suspendRequested_, false); }

}  // namespace console
