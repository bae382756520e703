// Feeds the key decoder arbitrary bytes in arbitrary chunks at arbitrary
// times and checks that it only ever reports valid keys, never more keys than
// bytes, never holds input past its deadline, never swallows a Ctrl+C, and
// decodes a stream the same however it is split when no time passes (a
// terminal's answer string is dropped only when one chunk holds all of it,
// so streams with a string opener are left out of that check).
//
// Input layout, repeated: a gap byte, a length byte, then that many payload
// bytes (length % 64 + 1, cut at the end of the input). The gap's low 7 bits
// advance the clock in milliseconds (0-127, either side of the escape
// timeout); its top bit asks the decoder to expire before the chunk arrives.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "console/protocol/key_decoder.h"

namespace {

using console::Byte;
using console::Key;
using console::KeyDecoder;
using Millis = KeyDecoder::Millis;

constexpr Byte kCtrlC = 3;

void Require(bool condition) {
  if (!condition) std::abort();
}

// A character code comes alone; code 0 always brings a scan code.
bool IsValid(const Key& key) { return key.code != 0 ? key.scan == 0 : key.scan != 0; }

struct Chunk {
  Millis gap;
  bool expireFirst;
  std::span<const Byte> bytes;
};

std::vector<Chunk> SplitIntoChunks(std::span<const Byte> input) {
  constexpr Byte kExpireBit = 0x80;
  constexpr std::size_t kMaxChunk = 64;
  std::vector<Chunk> chunks;
  std::size_t at = 0;
  while (at < input.size()) {
    const Byte gap = input[at++];
    const std::size_t wanted = at < input.size() ? input[at++] % kMaxChunk + 1 : 0;
    const std::size_t length = std::min(wanted, input.size() - at);
    chunks.push_back(
        {Millis{gap & ~kExpireBit}, (gap & kExpireBit) != 0, input.subspan(at, length)});
    at += length;
  }
  return chunks;
}

void CheckNothingOverdue(const KeyDecoder& decoder, Millis now) {
  const auto deadline = decoder.Deadline();
  Require(!deadline || *deadline > now);
}

void DecodeWithGaps(const std::vector<Chunk>& chunks) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  std::size_t bytesFed = 0;
  Millis now{0};
  for (const Chunk& chunk : chunks) {
    now += chunk.gap;
    if (chunk.expireFirst) {
      decoder.Expire(now, keys);
      CheckNothingOverdue(decoder, now);
    }
    decoder.Feed(chunk.bytes, now, keys);
    bytesFed += chunk.bytes.size();
    CheckNothingOverdue(decoder, now);
    Require(keys.size() <= bytesFed);
  }
  decoder.Finish(keys);
  Require(!decoder.Deadline());
  Require(keys.size() <= bytesFed);
  for (const Key& key : keys) Require(IsValid(key));
  std::ptrdiff_t ctrlCBytes = 0;
  for (const Chunk& chunk : chunks) ctrlCBytes += std::ranges::count(chunk.bytes, kCtrlC);
  Require(std::ranges::count(keys, Key{kCtrlC, 0}) >= ctrlCBytes);
}

// ESC and then one of ] P _ ^: what may open a terminal's answer string.
bool HasStringOpener(std::span<const Byte> bytes) {
  constexpr Byte kEsc = 0x1B;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    const Byte next = bytes[i + 1];
    if (bytes[i] == kEsc && (next == ']' || next == 'P' || next == '_' || next == '^')) return true;
  }
  return false;
}

// The same bytes, chunked as above but all at one moment, against one feed.
void CheckSplitsDecodeTheSame(const std::vector<Chunk>& chunks) {
  KeyDecoder split;
  KeyDecoder whole;
  std::vector<Key> splitKeys;
  std::vector<Key> wholeKeys;
  std::vector<Byte> all;
  for (const Chunk& chunk : chunks) {
    split.Feed(chunk.bytes, Millis{0}, splitKeys);
    all.insert(all.end(), chunk.bytes.begin(), chunk.bytes.end());
  }
  if (HasStringOpener(all)) return;
  whole.Feed(all, Millis{0}, wholeKeys);
  split.Finish(splitKeys);
  whole.Finish(wholeKeys);
  Require(splitKeys == wholeKeys);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<Chunk> chunks = SplitIntoChunks(std::span<const Byte>(data, size));
  DecodeWithGaps(chunks);
  CheckSplitsDecodeTheSame(chunks);
  return 0;
}
