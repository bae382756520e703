#pragma once

// The speaker over a sound worker, for any host with threads. The program's
// thread only writes the tone plan, a few instructions under a lock; a
// worker thread, started at the first tone, opens the host's sound output and
// plays the plan on it. The worker is the only thread that touches a sound
// device, so an output that is slow to open or hangs never holds up the
// program's keys and screen.

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "console/tones/speaker.h"
#include "console/tones/tone_plan.h"

namespace console {

// Plays the tones of a plan on one output, on the sound worker's thread.
class ToneOutput {
 public:
  virtual ~ToneOutput() = default;
  // Plays each tone as the plan says, in order, until the plan is closed and
  // what was due has played.
  virtual void Serve(TonePlan& plan) = 0;
};

// An output with nothing to hear, for when no sound device answers: it
// takes each tone off the plan as it comes.
std::unique_ptr<ToneOutput> OpenSilentOutput();

// A tone is heard late at most by this much: one whose start lies further
// back when the output gets to it (it was busy opening, or hung) is skipped.
inline constexpr std::chrono::milliseconds kLatestStart{100};

// A thread running `serve`, or an empty one when the system has no thread to
// spare (the program is then silent).
std::thread StartPlainWorker(std::function<void()> serve);

// What a host gives the sound worker.
struct SoundWorkerHost {
  // Opens the output the tones play on, on the worker's thread; nothing when
  // no output answers, and the tones are then silent.
  std::function<std::unique_ptr<ToneOutput>()> openOutput;
  // Starts the worker's thread, as StartPlainWorker does.
  std::function<std::thread(std::function<void()>)> startWorker = StartPlainWorker;
  // Called at the speaker's end, once the worker has ended or been left to
  // end with the process: switches off a tone a stuck output may have on.
  std::function<void()> silenceNow = [] {};
  // Starts the worker, and so opens the output, with the speaker rather than
  // at the first Start: for an output that takes longer to open than a
  // tone may start late.
  bool openAtOnce = false;
};

// A speaker whose worker opens `host`'s output at the first Start (or at
// once) and keeps it. Its destruction waits a moment for the last tone to play out (none
// after CutShort), never longer.
std::unique_ptr<Speaker> OpenWorkerSpeaker(SoundWorkerHost host);

}  // namespace console
