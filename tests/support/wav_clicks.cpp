/*
 * Measures the square-wave tones and stretches of sound in 16-bit mono recordings, and writes the
 * ALSA configurations that tests run programs with. WAV and raw files both end up as plain
 * samples, which RunsOf folds into runs of equal sign. For tones, HalfPeriodOf first takes the
 * half-period from all the runs together, and ToneCollector then goes through the same runs in
 * order, cutting a tone wherever a length breaks the pattern. Stretches need no half-period, just
 * the runs of silence between them.
 */
#include "tests/support/wav_clicks.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

namespace {

struct Pcm {
  int sampleRate = 0;
  std::vector<std::int16_t> samples;
};

// The caller makes sure that the bytes exist and that `width` is at most 4. The bytes 80 BB 00 00
// give 0xBB80 = 48000; without the cast to unsigned char, 80 and BB could be sign-extended and
// spoil the higher bits.
std::uint32_t Little(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

// The samples of a RIFF/WAVE file of 16-bit mono PCM. A data chunk whose size
// was never filled in (the writer did not close) runs to the end of the file.
std::optional<Pcm> ReadMono16Wav(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), {}};
  const std::string_view all(bytes);
  // A file that cannot be opened reads as empty and ends here too.
  if (all.size() < 12 || all.substr(0, 4) != "RIFF" || all.substr(8, 4) != "WAVE") return {};
  std::optional<Pcm> pcm;
  for (std::size_t at = 12; at + 8 <= all.size();) {
    const std::string_view id = all.substr(at, 4);
    const std::size_t size = Little(all, at + 4, 4);
    const std::size_t body = at + 8;
    if (id == "fmt " && size >= 16 && body + 16 <= all.size()) {
      // Within the chunk, the format tag is at 0, the channel count at 2, the sample rate at 4 and
      // the bits per sample at 14.
      const bool mono16Pcm = Little(all, body, 2) == 1 && Little(all, body + 2, 2) == 1 &&
                             Little(all, body + 14, 2) == 16;
      if (!mono16Pcm) return {};
      pcm = Pcm{static_cast<int>(Little(all, body + 4, 4)), {}};
    } else if (id == "data" && pcm) {
      const std::size_t available = all.size() - body;
      // A size larger than the rest of the file is cut to what is there.
      const std::size_t length = size == 0 ? available : std::min(size, available);
      pcm->samples.resize(length / 2);
      // The bytes are copied as they lie, which takes a little-endian machine. The resize above
      // has dropped an odd last byte.
      std::memcpy(pcm->samples.data(), all.data() + body, pcm->samples.size() * 2);
      return pcm;
    }
    // Chunks start at even offsets, so one of odd size is followed by a padding byte that its size
    // leaves out.
    at = body + size + (size % 2);
  }
  return {};
}

struct Run {
  int sign;  // +1 high, -1 low, 0 silence
  int length;
};

// Amplitude plays no part: 5, 7, -3, 0, 0 gives a high run of 2, a low run of 1 and a silence of
// 2.
std::vector<Run> RunsOf(const std::vector<std::int16_t>& samples) {
  std::vector<Run> runs;
  for (const std::int16_t sample : samples) {
    const int sign = (sample > 0) - (sample < 0);
    if (!runs.empty() && runs.back().sign == sign) {
      ++runs.back().length;
    } else {
      runs.push_back({sign, 1});
    }
  }
  return runs;
}

// The half-period in frames: the runs that are not tone boundaries are the
// majority, so the median run picks them, and the mean of those near it gives
// the fraction when a half-period is not a whole number of frames.
double HalfPeriodOf(const std::vector<Run>& runs) {
  std::vector<int> lengths;
  for (const Run& run : runs) {
    if (run.sign != 0) lengths.push_back(run.length);
  }
  // With no sound there are no tones to cut either, so the 0 is never used as a length.
  if (lengths.empty()) return 0;
  std::nth_element(lengths.begin(), lengths.begin() + static_cast<long>(lengths.size() / 2),
                   lengths.end());
  const int median = lengths[lengths.size() / 2];
  double sum = 0;
  int count = 0;
  for (const int length : lengths) {
    // At 48 kHz, 440 Hz has a half-period of 54.55 frames, seen as runs of 54 and 55, whose mean
    // comes close to it. The median itself passes this test, so count is at least 1.
    if (std::abs(length - median) <= 1) {
      sum += length;
      ++count;
    }
  }
  return sum / count;
}

// Builds tones from runs given in the order of the recording. frames_ is the length of the open
// tone, 0 when none is open; fullFrames_ and fullRuns_ cover just its complete half-periods, from
// which the pitch is taken. Finish comes last and once, as it moves the result out.
class ToneCollector {
 public:
  ToneCollector(int sampleRate, double halfPeriod)
      : sampleRate_(sampleRate), halfPeriod_(halfPeriod) {}

  void Add(const Run& run) {
    if (run.sign == 0) {
      Close();
      return;
    }
    if (frames_ == 0) startsHigh_ = run.sign > 0;
    if (IsHalfPeriod(run.length)) {
      AddHalfPeriod(run.length);
      return;
    }
    if (run.length < halfPeriod_) {
      frames_ += run.length;  // the cut-off end of this tone
      Close();
      return;
    }
    if (run.sign < 0) {
      frames_ += run.length;  // no tone starts low, so no boundary hides here
      return;
    }
    // A high run too long for one half-period: this tone's cut-off end, then
    // the first half-period of the next tone (which starts high).
    const int firstHalf = static_cast<int>(std::ceil(halfPeriod_ - 1e-9));
    frames_ += run.length - firstHalf;
    Close();
    // Set by hand, because this tone starts in the middle of a run.
    startsHigh_ = true;
    AddHalfPeriod(firstHalf);
  }

  std::vector<ToneSpan> Finish() {
    Close();
    return std::move(tones_);
  }

 private:
  bool IsHalfPeriod(int length) const { return std::abs(length - halfPeriod_) < 1; }

  void AddHalfPeriod(int length) {
    frames_ += length;
    fullFrames_ += length;
    ++fullRuns_;
  }

  // Does nothing when no tone is open, so silence after a cut-off end, or Finish after silence,
  // adds no empty tone.
  void Close() {
    if (frames_ > 0) {
      // The cut-off end would make the pitch too high, so it is left out; a tone without one full
      // half-period takes the recording's. 2400 frames at 48 kHz with a half-period of 50 are 50
      // ms at 480 Hz.
      const double halfPeriod = fullRuns_ > 0 ? double(fullFrames_) / fullRuns_ : halfPeriod_;
      tones_.push_back(
          {frames_, frames_ * 1000.0 / sampleRate_, sampleRate_ / (2 * halfPeriod), startsHigh_});
    }
    frames_ = fullFrames_ = fullRuns_ = 0;
  }

  int sampleRate_;
  double halfPeriod_;
  std::vector<ToneSpan> tones_;
  int frames_ = 0;
  int fullFrames_ = 0;
  int fullRuns_ = 0;
  bool startsHigh_ = true;
};

std::vector<ToneSpan> TonesIn(const Pcm& pcm) {
  const std::vector<Run> runs = RunsOf(pcm.samples);
  ToneCollector collector(pcm.sampleRate, HalfPeriodOf(runs));
  for (const Run& run : runs) collector.Add(run);
  return collector.Finish();
}

std::vector<std::int16_t> ReadRawSamples(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), {}};
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

std::string WriteConfig(const std::string& dir, std::string_view text) {
  const std::string path = dir + "/asound.conf";
  // The unnamed stream closes at the end of this statement, so the file is complete before its
  // path is returned. A second configuration in the same folder replaces the first.
  std::ofstream(path) << text << "\n";
  return path;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ToneSpan& tone) {
  return out << "{" << tone.frames << " frames, " << tone.milliseconds << " ms, " << tone.hz
             << " Hz" << (tone.startsHigh ? "" : ", starts low") << "}";
}

std::vector<ToneSpan> FindSquareWaveTones(const std::string& wavPath) {
  const std::optional<Pcm> pcm = ReadMono16Wav(wavPath);
  // The rate is a divisor in the tone lengths.
  if (!pcm || pcm->sampleRate <= 0) return {};
  return TonesIn(*pcm);
}

std::vector<ToneSpan> FindSquareWaveTonesInRaw(const std::string& rawPath, int sampleRate) {
  return TonesIn(Pcm{sampleRate, ReadRawSamples(rawPath)});
}

std::vector<Stretch> SoundStretches(const std::string& rawPath) {
  return SoundStretchesIn(ReadRawSamples(rawPath));
}

std::vector<Stretch> SoundStretchesIn(const std::vector<std::int16_t>& samples) {
  std::vector<Stretch> stretches;
  int at = 0;
  for (const Run& run : RunsOf(samples)) {
    // High and low runs join while the last stretch ends exactly where this run begins. Runs of
    // +3, -2, four zeros and +5 give {0, 5} and {9, 5}.
    if (run.sign != 0 && !stretches.empty() && stretches.back().first + stretches.back().frames == at) {
      stretches.back().frames += run.length;
    } else if (run.sign != 0) {
      stretches.push_back({at, run.length});
    }
    at += run.length;
  }
  return stretches;
}

std::vector<std::int16_t> WavSamples(const std::string& wavPath) {
  std::optional<Pcm> pcm = ReadMono16Wav(wavPath);
  return pcm ? std::move(pcm->samples) : std::vector<std::int16_t>{};
}

std::string RecordedWavPath(const std::string& dir) { return dir + "/out.wav"; }

std::string WriteAlsaFileConfig(const std::string& dir) {
  return WriteConfig(dir, "pcm.!default { type file slave.pcm { type null } file \"" +
                              RecordedWavPath(dir) + "\" format \"wav\" }");
}

std::string WriteAlsaMissingCardConfig(const std::string& dir) {
  return WriteConfig(dir, "pcm.!default { type hw card 7 device 0 }");
}

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/sound_test.XXXXXX";
  // mkdtemp replaces the X's in the string itself. On failure path_ stays empty, and the
  // destructor then removes nothing.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}
