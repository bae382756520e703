#pragma once

// Recording what a program plays: an ALSA configuration that sends the
// "default" PCM to a WAV file (over the null device, so no hardware and no
// real-time pacing), and a checker that finds the square-wave tones in it.
//
// The file holds only what was written, with no time between: tones that
// followed one another at once are joined, and a lone tone is followed by the
// short silence that pushes it out of a sound server. Every tone starts high;
// a boundary shows where the run length of equal signs breaks from the
// half-period: a short run ends a tone, or a long high run holds the end of
// one tone and the first half-period of the next.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

struct ToneSpan {
  int frames = 0;
  double milliseconds = 0;
  double hz = 0;
  bool startsHigh = true;
};

std::ostream& operator<<(std::ostream& out, const ToneSpan& tone);

// The tones in a 16-bit mono PCM WAV file, in order; none when the file is
// missing or in another format. Runs of zero samples separate tones too.
std::vector<ToneSpan> FindSquareWaveTones(const std::string& wavPath);

// The same for a raw recording of 16-bit mono little-endian samples at
// `sampleRate` Hz, such as a sound server's monitor gives.
std::vector<ToneSpan> FindSquareWaveTonesInRaw(const std::string& rawPath, int sampleRate);

// A stretch of sound between silences (samples of 0) in a raw recording:
// tones that follow one another with no gap are one stretch.
struct Stretch {
  int first = 0;  // frame
  int frames = 0;
};
std::vector<Stretch> SoundStretches(const std::string& rawPath);
// The same for samples already read.
std::vector<Stretch> SoundStretchesIn(const std::vector<std::int16_t>& samples);

// The samples of a 16-bit mono PCM WAV file; none when the file is missing or
// in another format.
std::vector<std::int16_t> WavSamples(const std::string& wavPath);

// Writes `dir`/asound.conf, a standalone ALSA configuration (for
// ALSA_CONFIG_PATH) whose default PCM records to RecordedWavPath(`dir`).
// Returns the configuration's path.
std::string WriteAlsaFileConfig(const std::string& dir);
std::string RecordedWavPath(const std::string& dir);

// Writes `dir`/asound.conf with a default PCM that cannot open (a sound card
// that does not exist). Returns the configuration's path.
std::string WriteAlsaMissingCardConfig(const std::string& dir);

// A fresh directory under TMPDIR (or /tmp), removed with all it holds at the
// end of the scope. Path() is empty when it could not be made.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};
