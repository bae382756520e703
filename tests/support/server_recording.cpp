/*
 * Checks a sound recording's own accuracy by putting a known 40 ms tone at its head. The
 * constructor starts recording and plays that tone. After the test's own sound, Finish ends the
 * recording, checks the first tone found and hands back what follows it.
 */
#include "tests/support/server_recording.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "console/tones/square_wave.h"

namespace {

using namespace std::chrono_literals;

constexpr double kClickHz = 40;
constexpr int kClickFrames = static_cast<int>(console::FramesFor(40ms));
constexpr int kOneMillisecond = static_cast<int>(console::FramesFor(1ms));
constexpr auto kRecorderStart = 5s;
// The server's monitor hands over samples some milliseconds late; the last
// tone is in the recording after this.
constexpr auto kPlayedOut = 300ms;

}  // namespace

::testing::AssertionResult IsAClick(const ToneSpan& tone) {
  if (std::abs(tone.frames - kClickFrames) > kOneMillisecond || std::abs(tone.hz - kClickHz) > 0.4 ||
      !tone.startsHigh) {
    return ::testing::AssertionFailure() << tone << " is not 40 ms +- 1 ms of 40 Hz starting high";
  }
  return ::testing::AssertionSuccess();
}

ServerRecording::ServerRecording(const SoundServer& server) : recording_(server) {
  // Played only once samples arrive, so the tone cannot precede the recording; if none come in
  // time, it is skipped and ready_ is false.
  ready_ = recording_.Started(kRecorderStart) && PlayReferenceTone(server, 40);
}

void ServerRecording::Finish(std::vector<ToneSpan>& tones, std::vector<Stretch>& stretches) {
  std::this_thread::sleep_for(kPlayedOut);
  recording_.Finish();
  tones = FindSquareWaveTonesInRaw(recording_.Path(), console::kSampleRate);
  stretches = SoundStretches(recording_.Path());
  // A failed ASSERT returns from Finish at once, with both lists still untrimmed.
  ASSERT_FALSE(tones.empty()) << "the reference tone is not in the recording";
  ASSERT_TRUE(IsAClick(tones.front())) << "the reference tone, played by pacat";
  tones.erase(tones.begin());
  stretches.erase(stretches.begin());
}

std::string StretchesText(const std::vector<Stretch>& stretches) {
  std::string text;
  for (const Stretch& stretch : stretches) {
    // A stretch of 50 frames from frame 100 gives "100+50 ", trailing space included.
    text += std::to_string(stretch.first) + "+" + std::to_string(stretch.frames) + " ";
  }
  return text;
}
