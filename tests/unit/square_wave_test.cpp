#include "console/tones/square_wave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace console {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

std::vector<int> RunLengths(Word hz, Frames frames) {
  std::vector<int> runs;
  std::int16_t previous = 0;
  for (Frames frame = 0; frame < frames; ++frame) {
    const std::int16_t sample = SquareWaveSample(hz, frame);
    if (sample == previous) {
      ++runs.back();
    } else {
      runs.push_back(1);
    }
    previous = sample;
  }
  return runs;
}

TEST(SquareWave, StartsHighAndKeepsItsHalfPeriodWithoutDrift) {
  for (const Word hz : std::initializer_list<Word>{19, 40, 440, 1000, 1193, 7000}) {
    const double halfPeriod = double(kSampleRate) / (2 * hz);
    ASSERT_EQ(SquareWaveSample(hz, 0), kToneAmplitude) << hz;
    const std::vector<int> runs = RunLengths(hz, kSampleRate);  // one second
    // Every run is one of the two whole lengths nearest the half-period, and
    // the k-th run ends where k half-periods end: no error piles up.
    int end = 0;
    for (std::size_t k = 0; k + 1 < runs.size(); ++k) {
      EXPECT_LE(std::abs(runs[k] - halfPeriod), 1.0) << hz << " Hz, run " << k;
      end += runs[k];
      ASSERT_EQ(end, static_cast<int>(std::ceil(static_cast<double>(k + 1) * halfPeriod - 1e-9)))
          << hz << " Hz, run " << k;
    }
    EXPECT_EQ(runs.size(), 2u * hz) << hz;
  }
}

TEST(SquareWave, WrittenInChunksEqualsWrittenAtOnce) {
  constexpr Frames kTotal = 5000;
  std::vector<std::int16_t> whole(kTotal);
  FillSquareWave(440, 0, whole);
  for (const Frames chunk : {Frames{1}, Frames{7}, Frames{600}, Frames{1024}}) {
    std::vector<std::int16_t> pieces(kTotal);
    for (Frames first = 0; first < kTotal; first += chunk) {
      const Frames count = std::min(chunk, kTotal - first);
      FillSquareWave(440, first, std::span(pieces).subspan(first, count));
    }
    EXPECT_EQ(pieces, whole) << "chunks of " << chunk;
  }
}

TEST(SquareWave, FramesForAnElapsedTime) {
  const struct {
    nanoseconds elapsed;
    Frames frames;
  } cases[] = {
      {nanoseconds(-5), 0},
      {nanoseconds(0), 0},
      {nanoseconds(10'416), 0},  // just under half a frame (20833.3 ns)
      {nanoseconds(10'417), 1},  // just over
      {milliseconds(40), 1920},
      {microseconds(40'100), 1925},
      {std::chrono::hours(24), Frames{24} * 3600 * kSampleRate},
  };
  for (const auto& c : cases) EXPECT_EQ(FramesFor(c.elapsed), c.frames) << c.elapsed.count();
}

TEST(SquareWave, LeadCoversTwoPeriodsWithinTheBuffer) {
  const struct {
    Frames periodSize, bufferSize, lead;
  } cases[] = {
      {0, 0, 960},         // device told nothing: 20 ms
      {240, 1440, 960},    // small periods: 20 ms
      {1024, 4096, 2048},  // PipeWire's quantum: two of them
      {1024, 1500, 1500},  // never more than the buffer
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LeadFrames(c.periodSize, c.bufferSize), c.lead)
        << c.periodSize << " / " << c.bufferSize;
  }
}

}  // namespace
}  // namespace console
