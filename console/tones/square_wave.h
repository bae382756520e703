#pragma once

// The arithmetic of the speaker's tone, free of any sound library: the samples
// of a square wave that starts high, and how many frames cover a stretch of
// time.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>

#include "console/short_text.h"

namespace console {

inline constexpr std::uint32_t kSampleRate = 48000;    // frames per second, mono
inline constexpr std::int16_t kToneAmplitude = 12000;  // about -8.7 dBFS: loud, not harsh
inline constexpr std::chrono::milliseconds kLeadTime{20};

using Frames = std::uint64_t;

// Sample `frame` of a square wave of `hz` that starts at phase 0: the first
// half-period is high. Exact integer arithmetic, so a wave written in chunks
// equals the wave written at once, and half-periods that are not a whole
// number of frames alternate between the two nearest lengths.
constexpr std::int16_t SquareWaveSample(Word hz, Frames frame) {
  const Frames halfPeriods = frame * 2 * hz / kSampleRate;
  return halfPeriods % 2 == 0 ? kToneAmplitude : static_cast<std::int16_t>(-kToneAmplitude);
}

// Fills `out` with the frames `first`, `first` + 1, ... of the wave.
constexpr void FillSquareWave(Word hz, Frames first, std::span<std::int16_t> out) {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = SquareWaveSample(hz, first + i);
}

// The frames that play in `elapsed`, to the nearest frame; none before 0.
constexpr Frames FramesFor(std::chrono::nanoseconds elapsed) {
  if (elapsed.count() <= 0) return 0;
  constexpr Frames kNanosPerSecond = 1'000'000'000;
  return (static_cast<Frames>(elapsed.count()) * kSampleRate + kNanosPerSecond / 2) /
         kNanosPerSecond;
}

// How far ahead of the elapsed time to keep the device fed: about 20 ms, but
// at least two of the device's periods so it never starves between top-ups,
// and never more than its buffer holds.
constexpr Frames LeadFrames(Frames periodSize, Frames bufferSize) {
  const Frames lead = std::max(FramesFor(kLeadTime), 2 * periodSize);
  return bufferSize > 0 ? std::min(lead, bufferSize) : lead;
}

}  // namespace console
