// The program's side of the speaker and the sound worker behind it. The
// worker is the only thread that touches a sound device: opening ALSA
// through a sound server that does not answer can take half a minute, and
// the program's keys, screen and signals must not wait for that. The worker
// runs with every signal blocked but the fault signals, so the program's
// handlers run on its own thread as before, and a fault in a sound library
// still reaches the crash handler.

#include "console/sound/speaker.h"

#include <pthread.h>
#include <signal.h>

#include <array>
#include <system_error>
#include <thread>

#include "console/process/worker_signals.h"
#include "console/sound/speaker_back_ends.h"
#include "console/sound/tone_silencer.h"

namespace console {
namespace {

using namespace std::chrono_literals;

// How long the program's end waits for the last tone to play out.
constexpr auto kLastToneWait = 400ms;

// Nothing to hear: no sound device answered. Takes each tone off the plan.
class SilentOutput final : public ToneOutput {
 public:
  void Serve(TonePlan& plan) override {
    for (;;) {
      const TonePlan::Snapshot snapshot = plan.Look();
      if (snapshot.front) {
        plan.Done(snapshot.front->id);
      } else if (snapshot.closed) {
        return;
      } else {
        plan.WaitForChange(snapshot.version, std::nullopt);
      }
    }
  }
};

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
  return std::make_unique<SilentOutput>();
}

void Serve(const std::shared_ptr<TonePlan>& plan, int consoleFd) {
  OpenFirstOutput(consoleFd)->Serve(*plan);
  plan->MarkServed();
}

// The worker's thread, started with a worker's signal mask: a crash inside a
// sound library must reach the handler that gives the terminal back. None
// when the system has no thread to spare: the program is then silent.
std::thread StartWorker(std::shared_ptr<TonePlan> plan, int consoleFd) {
  const sigset_t workerMask = WorkerSignalMask();
  sigset_t previous;
  pthread_sigmask(SIG_SETMASK, &workerMask, &previous);
  std::thread worker;
  try {
    worker = std::thread(Serve, std::move(plan), consoleFd);
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return worker;
}

class WorkerSpeaker final : public Speaker {
 public:
  explicit WorkerSpeaker(int consoleFd) : consoleFd_(consoleFd) {}
  WorkerSpeaker(const WorkerSpeaker&) = delete;
  WorkerSpeaker& operator=(const WorkerSpeaker&) = delete;

  // The last tone gets a moment to play out (none after CutShort); a worker
  // still stuck in a device after that is left to end with the process.
  ~WorkerSpeaker() override {
    if (!worker_.joinable()) return;
    if (cutShort_) {
      plan_->Cut();
    } else {
      plan_->Close();
    }
    if (plan_->WaitServed(Clock::now() + kLastToneWait)) {
      worker_.join();
    } else {
      worker_.detach();
    }
    // A worker stuck in a device may still have a tone on.
    SilenceToneNow();
  }

  void Start(Word hz, Clock::time_point at) override {
    if (hz <= kHighestSilentHz) return;
    if (!workerTried_) worker_ = StartWorker(plan_, consoleFd_);
    workerTried_ = true;
    plan_->Start(hz, at);
    sounding_ = true;
  }
  void SoundThrough(Clock::time_point until) override {
    if (sounding_) plan_->SoundThrough(until);
  }
  void SoundOn() override {
    if (sounding_) plan_->SoundOn();
  }
  void Stop(Clock::time_point at) override {
    if (!sounding_) return;
    plan_->Stop(at);
    sounding_ = false;
  }
  bool Sounding() const override { return sounding_; }
  void CutShort() override {
    sounding_ = false;
    cutShort_ = true;
  }

 private:
  // Shared with the worker, which may outlive this speaker.
  std::shared_ptr<TonePlan> plan_ = std::make_shared<TonePlan>();
  int consoleFd_;
  std::thread worker_;  // started at the first tone
  bool workerTried_ = false;
  bool sounding_ = false;
  bool cutShort_ = false;
};

}  // namespace

std::unique_ptr<Speaker> OpenSpeaker(int consoleFd) {
  SilenceAlsaErrors();
  AllowTones();
  return std::make_unique<WorkerSpeaker>(consoleFd);
}

}  // namespace console
