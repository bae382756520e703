// Chooses the sound output at the first tone, so a program that never sounds
// never touches a sound device.

#include <array>

#include "console/sound/speaker_back_ends.h"

namespace console {
namespace {

// Nothing to hear: no sound device answered.
class SilentSpeaker final : public Speaker {
 public:
  void Start(Word, Clock::time_point) override {}
  void Pump(Clock::time_point) override {}
  void Stop(Clock::time_point) override {}
  bool Sounding() const override { return false; }
};

// In order of preference: ALSA reports a missing device, the other two
// succeed even without a speaker.
constexpr std::array kOpeners = {OpenAlsaSpeaker, OpenPcSpeakerInput, OpenConsoleTone};

std::unique_ptr<Speaker> OpenFirstOutput() {
  for (const auto open : kOpeners) {
    if (auto speaker = open()) return speaker;
  }
  return std::make_unique<SilentSpeaker>();
}

class FirstOutputSpeaker final : public Speaker {
 public:
  void Start(Word hz, Clock::time_point now) override {
    if (hz <= kHighestSilentHz) return;
    if (!output_) output_ = OpenFirstOutput();
    output_->Start(hz, now);
  }
  void Pump(Clock::time_point now) override {
    if (output_) output_->Pump(now);
  }
  void Stop(Clock::time_point now) override {
    if (output_) output_->Stop(now);
  }
  bool Sounding() const override { return output_ && output_->Sounding(); }

 private:
  std::unique_ptr<Speaker> output_;  // opened at the first tone
};

}  // namespace

std::unique_ptr<Speaker> OpenSpeaker() {
  SilenceAlsaErrors();
  return std::make_unique<FirstOutputSpeaker>();
}

}  // namespace console
