/*
 * Passes bytes to the decoder and moves the finished keys through decoded_ into the queue.
 */
#include "console/protocol/key_input.h"

namespace console {

void KeyInput::Feed(std::span<const Byte> bytes, Millis now) {
  decoder_.Feed(bytes, now, decoded_);
  QueueDecoded();
}

void KeyInput::Expire(Millis now) {
  const std::optional<Millis> deadline = decoder_.Deadline();
  if (!deadline || now < *deadline) return;
  decoder_.Expire(now, decoded_);
  QueueDecoded();
}

void KeyInput::End() {
  if (queue_.InputEnded()) return;
  decoder_.Finish(decoded_);
  QueueDecoded();
  queue_.EndInput();
}

void KeyInput::QueueDecoded() {
  queue_.Add(decoded_);
  // The decoder appends, so keys left here would be queued again next time.
  decoded_.clear();
}

}  // namespace console
