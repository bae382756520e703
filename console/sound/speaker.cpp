// The Linux speaker: the sound worker of console/tones/ over ALSA, the
// PC-speaker input device or the console tone. Opening ALSA through a sound
// server that does not answer can take half a minute; the worker makes sure
// the program's keys, screen and signals never wait for that. The worker runs
// with every signal blocked but the fault signals, so the program's handlers
// run on its own thread as before, and a fault in a sound library still
// reaches the crash handler.

#include "console/sound/speaker.h"

#include <pthread.h>
#include <signal.h>

#include <array>
#include <utility>

#include "console/process/worker_signals.h"
#include "console/sound/speaker_back_ends.h"
#include "console/sound/tone_silencer.h"
#include "console/tones/worker_speaker.h"

namespace console {
namespace {

// In order of preference: ALSA reports a missing device, the other two
// succeed even without a speaker.
using Opener = std::unique_ptr<ToneOutput> (*)(int consoleFd);
constexpr std::array<Opener, 3> kOpeners = {
    [](int) { return OpenAlsaOutput(); },
    [](int) { return OpenPcSpeakerInput(); },
    [](int consoleFd) { return OpenConsoleTone(consoleFd); },
};

std::unique_ptr<ToneOutput> OpenFirstOutput(int consoleFd) {
  for (const auto open : kOpeners) {
    if (auto output = open(consoleFd)) return output;
  }
  return nullptr;
}

// The worker's thread, started with a worker's signal mask: a crash inside a
// sound library must reach the handler that gives the terminal back.
std::thread StartMaskedWorker(std::function<void()> serve) {
  const sigset_t workerMask = WorkerSignalMask();
  sigset_t previous;
  pthread_sigmask(SIG_SETMASK, &workerMask, &previous);
  std::thread worker = StartPlainWorker(std::move(serve));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return worker;
}

}  // namespace

std::unique_ptr<Speaker> OpenSpeaker(int consoleFd) {
  SilenceAlsaErrors();
  AllowTones();
  return OpenWorkerSpeaker({
      .openOutput = [consoleFd] { return OpenFirstOutput(consoleFd); },
      .startWorker = StartMaskedWorker,
      .silenceNow = SilenceToneNow,
  });
}

}  // namespace console
