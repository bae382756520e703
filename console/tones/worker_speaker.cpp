#include "console/tones/worker_speaker.h"

#include <system_error>
#include <utility>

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

}  // namespace

std::unique_ptr<ToneOutput> OpenSilentOutput() { return std::make_unique<SilentOutput>(); }

namespace {

void Serve(const std::shared_ptr<TonePlan>& plan,
           const std::function<std::unique_ptr<ToneOutput>()>& openOutput) {
  std::unique_ptr<ToneOutput> output = openOutput();
  if (!output) output = OpenSilentOutput();
  output->Serve(*plan);
  plan->MarkServed();
}

class WorkerSpeaker final : public Speaker {
 public:
  explicit WorkerSpeaker(SoundWorkerHost host) : host_(std::move(host)) {
    if (host_.openAtOnce) StartWorker();
  }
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
    host_.silenceNow();
  }

  void Start(Word hz, Clock::time_point at) override {
    if (hz <= kHighestSilentHz) return;
    if (!workerTried_) StartWorker();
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
  void StartWorker() {
    worker_ = host_.startWorker([plan = plan_, open = host_.openOutput] { Serve(plan, open); });
    workerTried_ = true;
  }

  SoundWorkerHost host_;
  // Shared with the worker, which may outlive this speaker.
  std::shared_ptr<TonePlan> plan_ = std::make_shared<TonePlan>();
  std::thread worker_;  // started at the first tone, or at once
  bool workerTried_ = false;
  bool sounding_ = false;
  bool cutShort_ = false;
};

}  // namespace

std::thread StartPlainWorker(std::function<void()> serve) {
  try {
    return std::thread(std::move(serve));
  } catch (const std::system_error&) {
    return {};
  }
}

std::unique_ptr<Speaker> OpenWorkerSpeaker(SoundWorkerHost host) {
  return std::make_unique<WorkerSpeaker>(std::move(host));
}

}  // namespace console
