/*
 * Checks FindSquareWaveTones against recordings whose content is known exactly. Samples lays
 * square waves and silences end to end, WriteWav puts a 16-bit WAV header before them in a
 * temporary directory, and the finder's tones are compared with lengths, pitches and starting
 * levels listed beside the pieces. Further cases cover a header with no data size and files that
 * must yield no tones.
 */
#include "tests/support/wav_clicks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;

// One stretch of a recording: a square wave of `hz` for `frames` frames
// starting high (or low), or `frames` of zeros when hz is 0.
struct Piece {
  double hz;
  int frames;
  bool startsHigh = true;
};

std::vector<std::int16_t> Samples(const std::vector<Piece>& pieces) {
  std::vector<std::int16_t> samples;
  for (const Piece& piece : pieces) {
    for (int n = 0; n < piece.frames; ++n) {
      if (piece.hz == 0) {
        samples.push_back(0);
        continue;
      }
      // Counts half-periods from the piece's own start, so each piece begins a fresh wave. At 40
      // Hz a half-period is 600 frames: n = 599 gives 0.998, still the first half, and n = 600
      // gives 1.0. At 440 Hz it is 54.5 frames, so runs of 54 and 55 mix.
      const bool firstHalf = std::fmod(n * 2 * piece.hz / kRate, 2.0) < 1.0;
      samples.push_back(firstHalf == piece.startsHigh ? 9000 : -9000);
    }
  }
  return samples;
}

void PutLittle(std::string& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A PCM WAV file; `dataSizeKnown` false leaves the data size 0, as a writer
// that never closed does.
void WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, int channels = 1,
              bool dataSizeKnown = true) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string out = "RIFF";
  // The RIFF size leaves out its own 8 leading bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data chunk's header make 36. It counts the samples even when the data size is left 0.
  PutLittle(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  PutLittle(out, 16, 4);
  PutLittle(out, 1, 2);  // PCM
  PutLittle(out, static_cast<std::uint32_t>(channels), 2);
  PutLittle(out, kRate, 4);
  PutLittle(out, static_cast<std::uint32_t>(kRate * 2 * channels), 4);
  PutLittle(out, static_cast<std::uint32_t>(2 * channels), 2);
  PutLittle(out, 16, 2);
  out += "data";
  PutLittle(out, dataSizeKnown ? dataBytes : 0, 4);
  // The cast to 16 bits unsigned keeps the sample's bit pattern: -9000 becomes 0xDCD8 and is
  // written as D8 DC.
  for (const std::int16_t sample : samples) PutLittle(out, static_cast<std::uint16_t>(sample), 2);
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // test reads it.
  std::ofstream(path, std::ios::binary) << out;
}

struct Expected {
  int frames;
  double hz;
  bool startsHigh = true;
};

// At 40 Hz a whole run is 600 frames, and a joint shows only as a run of another length. 1920
// frames end in a low run of 120; 1680 end 480 into a high run, which joins the next tone's 600 to
// make 1080; 1800 end with a whole high run, making 1200.
TEST(FindSquareWaveTones, SplitsConcatenatedTonesWhereTheRunsBreak) {
  const struct {
    const char* name;
    std::vector<Piece> pieces;
    std::vector<Expected> tones;
  } cases[] = {
      {"three 40 ms clicks, each ending in a short low run",
       {{40, 1920}, {40, 1920}, {40, 1920}},
       {{1920, 40}, {1920, 40}, {1920, 40}}},
      {"a tone cut inside a high half-period merges with the next",
       {{40, 1680}, {40, 1920}},
       {{1680, 40}, {1920, 40}}},
      {"a tone ending with a whole high half-period",
       {{40, 1800}, {40, 1920}},
       {{1800, 40}, {1920, 40}}},
      {"a tone shorter than one half-period", {{40, 240}, {40, 1920}}, {{240, 40}, {1920, 40}}},
      {"half-periods that are not whole frames", {{440, 2400}}, {{2400, 440}}},
      {"silence between tones", {{40, 1920}, {0, 100}, {40, 1920}}, {{1920, 40}, {1920, 40}}},
      {"a tone that starts low", {{40, 1920, false}}, {{1920, 40, false}}},
  };
  const TempDir temp;
  const std::string& dir = temp.Path();
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/case.wav";
  for (const auto& c : cases) {
    WriteWav(path, Samples(c.pieces));
    const std::vector<ToneSpan> tones = FindSquareWaveTones(path);
    ASSERT_EQ(tones.size(), c.tones.size()) << c.name << ": " << testing::PrintToString(tones);
    for (std::size_t i = 0; i < tones.size(); ++i) {
      EXPECT_EQ(tones[i].frames, c.tones[i].frames) << c.name << ", tone " << i;
      EXPECT_NEAR(tones[i].milliseconds, c.tones[i].frames / 48.0, 1e-9) << c.name;
      EXPECT_NEAR(tones[i].hz, c.tones[i].hz, c.tones[i].hz * 0.005) << c.name << ", tone " << i;
      EXPECT_EQ(tones[i].startsHigh, c.tones[i].startsHigh) << c.name << ", tone " << i;
    }
  }
}

TEST(FindSquareWaveTones, ReadsAFileWhoseWriterNeverClosed) {
  const TempDir temp;
  const std::string& dir = temp.Path();
  WriteWav(dir + "/open.wav", Samples({{40, 1920}}), 1, false);
  const std::vector<ToneSpan> tones = FindSquareWaveTones(dir + "/open.wav");
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_EQ(tones[0].frames, 1920);
}

TEST(FindSquareWaveTones, FindsNothingInWhatItCannotRead) {
  const TempDir temp;
  const std::string& dir = temp.Path();
  // The samples are a valid 40 Hz wave, so the channel count is what must make the finder refuse
  // the file.
  WriteWav(dir + "/stereo.wav", Samples({{40, 3840}}), 2);
  std::ofstream(dir + "/text.wav") << "not a wave file";
  for (const char* name : {"/stereo.wav", "/text.wav", "/missing.wav"}) {
    EXPECT_TRUE(FindSquareWaveTones(dir + name).empty()) << name;
  }
}

}  // namespace
