/*
 * Produces no keys: bytes and time are ignored, the output vectors stay untouched, no deadline is
 * reported.
 */
#include "console/key_decoder.h"
namespace console {
void KeyDecoder::Feed(std::span<const Byte>, Millis, std::vector<Key>&) {}
void KeyDecoder::Expire(Millis, std::vector<Key>&) {}
std::optional<KeyDecoder::Millis> KeyDecoder::Deadline() const { return std::nullopt; }
void KeyDecoder::Finish(std::vector<Key>&) {}
}  // namespace console
