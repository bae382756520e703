#pragma once

// The sound outputs the sound worker chooses from. Each opener returns
// nothing when its output is not there, quietly; only the worker calls them.

#include <memory>

#include "console/sound/tone_plan.h"

namespace console {

// Plays the tones of a plan on one output, on the sound worker's thread.
class ToneOutput {
 public:
  virtual ~ToneOutput() = default;
  // Plays each tone as the plan says, in order, until the plan is closed and
  // what was due has played.
  virtual void Serve(TonePlan& plan) = 0;
};

// A tone is heard late at most by this much: one whose start lies further
// back when the output gets to it (it was busy opening, or hung) is skipped.
inline constexpr std::chrono::milliseconds kLatestStart{100};

// ALSA's "default" PCM, which reaches PipeWire or PulseAudio on a desktop.
// Opening it may take long when a sound server does not answer.
std::unique_ptr<ToneOutput> OpenAlsaOutput();
// The pcspkr input device, when its event node opens for writing.
std::unique_ptr<ToneOutput> OpenPcSpeakerInput();
// The KIOCSOUND ioctl, when standard input is a Linux virtual console.
std::unique_ptr<ToneOutput> OpenConsoleTone();

}  // namespace console
