#pragma once

// A sound server's monitor recorded around what a test plays, checked first
// with a reference tone of known length, so that a recording that bends tone
// lengths shows up as a failure of the method, not of the program.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sound_server.h"
#include "tests/support/wav_clicks.h"

// A click as the programs play it: 40 ms +- 1 ms of 40 Hz, starting high.
::testing::AssertionResult IsAClick(const ToneSpan& tone);

// A recording that starts with the reference tone, checked here: the method
// holds a 40 ms tone at 40 ms.
class ServerRecording {
 public:
  explicit ServerRecording(const SoundServer& server);
  bool Ready() const { return ready_; }

  // The tones and the stretches of sound after the reference, which they check.
  void Finish(std::vector<ToneSpan>& tones, std::vector<Stretch>& stretches);

 private:
  MonitorRecording recording_;
  bool ready_ = false;
};

// "first+frames" of each stretch, for a failure's message.
std::string StretchesText(const std::vector<Stretch>& stretches);
