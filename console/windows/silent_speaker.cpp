// A speaker that keeps the tones' times and plays nothing: the Windows build's
// stand-in until the waveOut speaker is linked in its place.

#include "console/windows/wave_out_speaker.h"

namespace console {

namespace {

class SilentSpeaker final : public Speaker {
 public:
  void Start(Word /*hz*/, Clock::time_point /*at*/) override { sounding_ = true; }
  void SoundThrough(Clock::time_point /*until*/) override {}
  void SoundOn() override {}
  void Stop(Clock::time_point /*at*/) override { sounding_ = false; }
  bool Sounding() const override { return sounding_; }
  void CutShort() override { sounding_ = false; }

 private:
  bool sounding_ = false;
};

}  // namespace

std::unique_ptr<Speaker> OpenWaveOutSpeaker() { return std::make_unique<SilentSpeaker>(); }

}  // namespace console
