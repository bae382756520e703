// The ALSA back end: a square wave written to the "default" PCM, non-blocking
// and without threads. Start writes a lead of about 20 ms, Pump keeps the
// written frames at the elapsed time plus that lead, and Stop takes back what
// was written beyond the elapsed time and lets the rest play out. So a tone
// lasts as long as the program asked, heard a device latency late, also where
// every written frame is recorded (the file plugin).

#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "console/sound/speaker_back_ends.h"
#include "console/sound/square_wave.h"

namespace console {
namespace {

constexpr unsigned kLatencyMicros = 30'000;  // small: PipeWire's default would be seconds
constexpr int kRecoveriesPerTopUp = 2;       // an underrun, then give up until the next Pump

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

class AlsaSpeaker final : public Speaker {
 public:
  AlsaSpeaker(snd_pcm_t* pcm, Frames leadFrames) : pcm_(pcm), leadFrames_(leadFrames) {}
  ~AlsaSpeaker() override {
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
  }
  AlsaSpeaker(const AlsaSpeaker&) = delete;
  AlsaSpeaker& operator=(const AlsaSpeaker&) = delete;

  void Start(Word hz, Clock::time_point now) override {
    if (hz <= kHighestSilentHz) return;
    Stop(now);
    snd_pcm_drop(pcm_);  // what is left of the last tone, or the stream that ran dry
    if (snd_pcm_prepare(pcm_) < 0) return;
    hz_ = hz;
    start_ = now;
    written_ = 0;  // phase 0: every tone starts high
    sounding_ = true;
    WriteUpTo(leadFrames_);
  }

  void Pump(Clock::time_point now) override {
    if (sounding_) WriteUpTo(FramesFor(now - start_) + leadFrames_);
  }

  void Stop(Clock::time_point now) override {
    if (!sounding_) return;
    sounding_ = false;
    const Frames keep = FramesFor(now - start_);
    WriteUpTo(keep);  // a late Pump still leaves the whole tone
    if (written_ > keep) TakeBack(written_ - keep);
    // The kept frames still queued are heard to the end: dropping them would
    // cut the tone short by the device's latency. Then the stream runs dry
    // and stops by itself.
  }

  bool Sounding() const override { return sounding_; }

 private:
  // Writes wave until `target` frames of this tone are written, or the device
  // has no room for now.
  void WriteUpTo(Frames target) {
    std::array<std::int16_t, 1024> chunk;
    int recoveries = 0;
    while (written_ < target) {
      const std::size_t count =
          static_cast<std::size_t>(std::min<Frames>(target - written_, chunk.size()));
      FillSquareWave(hz_, written_, std::span(chunk.data(), count));
      const snd_pcm_sframes_t result = snd_pcm_writei(pcm_, chunk.data(), count);
      if (result >= 0) {
        written_ += static_cast<Frames>(result);
        if (static_cast<std::size_t>(result) < count) return;  // full for now
        continue;
      }
      if (result == -EAGAIN) return;
      // An underrun (-EPIPE) or a suspend: get the stream going again.
      if (++recoveries > kRecoveriesPerTopUp ||
          snd_pcm_recover(pcm_, static_cast<int>(result), 1) < 0) {
        return;
      }
    }
  }

  // Unwrites up to `surplus` frames that the device has not played yet.
  void TakeBack(Frames surplus) {
    const snd_pcm_sframes_t rewindable = snd_pcm_rewindable(pcm_);
    if (rewindable <= 0) return;
    const Frames frames = std::min(surplus, static_cast<Frames>(rewindable));
    const snd_pcm_sframes_t rewound = snd_pcm_rewind(pcm_, frames);
    if (rewound > 0) written_ -= static_cast<Frames>(rewound);
  }

  snd_pcm_t* pcm_;
  Frames leadFrames_;
  Word hz_ = 0;
  Clock::time_point start_;
  Frames written_ = 0;
  bool sounding_ = false;
};

// Lets the stream start as soon as one period is written, instead of when the
// whole buffer is full, so the tone starts with the lead rather than after it.
void StartAtOnePeriod(snd_pcm_t* pcm, snd_pcm_uframes_t periodSize) {
  snd_pcm_sw_params_t* params = nullptr;
  if (snd_pcm_sw_params_malloc(&params) < 0) return;
  if (snd_pcm_sw_params_current(pcm, params) == 0 &&
      snd_pcm_sw_params_set_start_threshold(pcm, params,
                                            std::max<snd_pcm_uframes_t>(periodSize, 1)) == 0) {
    snd_pcm_sw_params(pcm, params);
  }
  snd_pcm_sw_params_free(params);
}

}  // namespace

void SilenceAlsaErrors() { snd_lib_error_set_handler(IgnoreAlsaError); }

std::unique_ptr<Speaker> OpenAlsaSpeaker() {
  SilenceAlsaErrors();
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kSampleRate,
                         1, kLatencyMicros) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  snd_pcm_uframes_t bufferSize = 0;
  snd_pcm_uframes_t periodSize = 0;
  if (snd_pcm_get_params(pcm, &bufferSize, &periodSize) < 0) bufferSize = periodSize = 0;
  StartAtOnePeriod(pcm, periodSize);
  return std::make_unique<AlsaSpeaker>(pcm, LeadFrames(periodSize, bufferSize));
}

}  // namespace console
