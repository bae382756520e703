// The ALSA back end: a square wave written to the "default" PCM by the sound
// worker, non-blocking. A tone gets exactly the frames of the time the
// program asked for: while it sounds through a pause the wave up to the
// pause's end is due, and at its stop the rest up to the stop. Nothing is
// written ahead that would have to be taken back, and nothing queued is
// dropped, so a click lasts its time through a sound server or a card, under
// any load, and clicks that follow one another join in the stream, each whole.
// Only a tone waiting on something of unknown length (a key) is fed a lead
// ahead of the clock, and may sound that lead longer.
//
// A burst of tones starts with silence, so the stream runs 40 ms behind the
// program: a click typed ahead, which the program starts only once it has
// read its key after the click before, still finds that one queued. The
// silence that ends a burst waits until such a click can no longer come.

#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "console/sound/speaker.h"
#include "console/sound/speaker_back_ends.h"

namespace console {
namespace {

using namespace std::chrono_literals;

// The buffer asked, in four periods. Small, as PipeWire's default would be
// seconds; but PipeWire runs its graph in cycles of a period, rounded down to
// a power of two, when nothing else plays: 15 ms periods give cycles of
// 10.7 ms, which a busy machine keeps, where 7.5 ms ones gave 5.3 ms cycles,
// one of them missed now and then, and with it a piece of a click.
constexpr unsigned kLatencyMicros = 60'000;
constexpr int kRecoveriesPerTone = 4;        // underruns survived before a tone is given up
// How often a tone is topped up while the device has no room, or while it is
// fed as time goes.
constexpr int kWaitMillis = 5;
constexpr auto kFeedInterval = std::chrono::milliseconds(kWaitMillis);
// The silence after a burst's last tone: more than a sound server holds back.
constexpr auto kTailPush = 25ms;
// How long after a tone has ended the program may still start the next one
// at once: it reads the key typed ahead and echoes the one before first, and
// on a busy machine it waits for the processor too. The silence after the
// tone comes then.
constexpr auto kFollowWindow = 15ms;
// How far behind the program a burst's stream runs: the follow window and a
// sound server's quantum with room to spare, so the end of a tone is still
// queued when the silence after it comes (PipeWire plays a quantum only
// once it has all of it, and splits a lone click whose silence comes late).
constexpr auto kBurstLag = 40ms;
// Written as a tone's frequency: silence.
constexpr Word kSilence = 0;
// Beyond the frames still queued, how long the end waits for them to play.
constexpr auto kPlayOutMargin = 100ms;

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

class AlsaOutput final : public ToneOutput {
 public:
  AlsaOutput(snd_pcm_t* pcm, Frames bufferSize, Frames leadFrames)
      : pcm_(pcm), bufferSize_(bufferSize), leadFrames_(leadFrames) {}
  ~AlsaOutput() override { snd_pcm_close(pcm_); }
  AlsaOutput(const AlsaOutput&) = delete;
  AlsaOutput& operator=(const AlsaOutput&) = delete;

  void Serve(TonePlan& plan) override {
    bool tailPushedOut = true;  // nothing played yet
    ToneClock::time_point lastEnd;
    for (;;) {
      const TonePlan::Snapshot snapshot = plan.Look();
      if (snapshot.front) {
        lastEnd = Play(plan, *snapshot.front, tailPushedOut);
        tailPushedOut = false;
        continue;
      }
      if (snapshot.cut) {
        snd_pcm_drop(pcm_);  // stops at once: nothing is to play out
        return;
      }
      if (snapshot.closed) break;
      const ToneClock::time_point followed = lastEnd + kFollowWindow;
      if (!tailPushedOut && ToneClock::now() >= followed) {
        PushOutTail(plan);
        tailPushedOut = true;
      }
      plan.WaitForChange(snapshot.version, tailPushedOut ? std::nullopt : std::optional(followed));
    }
    if (!tailPushedOut) PushOutTail(plan);
    PlayOut();
  }

 private:
  // Writes `tone`'s wave as the plan makes it due, until its end is
  // known and all of it is written, after the silence that leads a burst
  // when `startsBurst`. A tone that finds the stream idle starts it afresh,
  // or is skipped when its time is long past. Returns when the tone ended
  // as the program saw it, or now when it was dropped or skipped.
  ToneClock::time_point Play(TonePlan& plan, PlannedTone tone, bool startsBurst) {
    if (Idle()) {
      if (ToneClock::now() - tone.start > kLatestStart || !Restart()) {
        plan.Done(tone.id);
        return ToneClock::now();
      }
    }
    const Frames leadIn = startsBurst ? LeadInFrames(tone.start) : 0;
    Frames leadInWritten = 0;
    Frames written = 0;
    int recoveries = 0;
    for (;;) {
      const ToneClock::time_point now = ToneClock::now();
      const Frames due = tone.DueFrames(now, leadFrames_);
      const WriteResult result = leadInWritten < leadIn ? WriteUpTo(kSilence, leadIn, leadInWritten)
                                                        : WriteUpTo(tone.hz, due, written);
      if (result == WriteResult::kFailed && ++recoveries > kRecoveriesPerTone) break;
      if (written >= due) {
        StartIfWaiting();
        if (tone.end) break;
      }
      if (result == WriteResult::kFull) {
        snd_pcm_wait(pcm_, kWaitMillis);
      } else if (written >= due) {
        const TonePlan::Snapshot seen = plan.Look();
        if (!seen.front || seen.front->id != tone.id) return ToneClock::now();  // dropped meanwhile
        if (seen.front->DueFrames(now, leadFrames_) == due && !seen.front->end) {
          plan.WaitForChange(seen.version, tone.open ? std::optional(now + kFeedInterval)
                                                     : std::nullopt);
        }
      }
      const TonePlan::Snapshot latest = plan.Look();
      if (!latest.front || latest.front->id != tone.id) return ToneClock::now();
      tone = *latest.front;
    }
    plan.Done(tone.id);
    return tone.end.value_or(ToneClock::now());
  }

  enum class WriteResult { kAll, kFull, kFailed };

  // Writes frames `written` ... `target` - 1 of the wave of `hz` (or of
  // silence), as far as the device has room; an underrun on the way gets the
  // stream going again.
  WriteResult WriteUpTo(Word hz, Frames target, Frames& written) {
    std::array<std::int16_t, 1024> chunk{};
    while (written < target) {
      const std::size_t count =
          static_cast<std::size_t>(std::min<Frames>(target - written, chunk.size()));
      if (hz != kSilence) FillSquareWave(hz, written, std::span(chunk.data(), count));
      const snd_pcm_sframes_t result = snd_pcm_writei(pcm_, chunk.data(), count);
      if (result == -EAGAIN) return WriteResult::kFull;
      if (result < 0) {
        // An underrun (-EPIPE) or a suspend: the rest of the tone follows.
        snd_pcm_recover(pcm_, static_cast<int>(result), 1);
        return WriteResult::kFailed;
      }
      written += static_cast<Frames>(result);
      if (static_cast<std::size_t>(result) < count) return WriteResult::kFull;
    }
    return WriteResult::kAll;
  }

  // The silence before a burst's first tone: up to the burst's lag after the
  // tone's start, less what the stream still holds.
  Frames LeadInFrames(ToneClock::time_point start) const {
    snd_pcm_sframes_t queued = 0;
    if (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING || snd_pcm_delay(pcm_, &queued) < 0) {
      queued = 0;
    }
    const Frames lag = FramesFor(start + kBurstLag - ToneClock::now());
    const auto held = static_cast<Frames>(std::max<snd_pcm_sframes_t>(queued, 0));
    return lag > held ? lag - held : 0;
  }

  // True when nothing of an earlier tone is still queued.
  bool Idle() const {
    if (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING) return true;
    const snd_pcm_sframes_t room = snd_pcm_avail(pcm_);
    return room < 0 || static_cast<Frames>(room) >= bufferSize_;
  }

  // An idle stream, ready to start on the next tone's first period.
  bool Restart() {
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) return true;
    snd_pcm_drop(pcm_);  // nothing queued is lost: the stream is idle
    return snd_pcm_prepare(pcm_) == 0;
  }

  // A sound server may hold back the last frames of a stream until more come
  // (PipeWire keeps up to a quantum: the end of a lone click would be heard
  // only with the next one). Silence after the tone sends them on. Written
  // only once no tone typed ahead can follow it, so such a tone still joins
  // it without a gap; all of it, as room comes, since a short one would
  // leave the end of the tone held back. A cut stops it at once.
  void PushOutTail(const TonePlan& plan) {
    const ToneClock::time_point deadline = ToneClock::now() + kTailPush + kPlayOutMargin;
    Frames written = 0;
    while (snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING) {
      if (WriteUpTo(kSilence, FramesFor(kTailPush), written) == WriteResult::kAll ||
          ToneClock::now() >= deadline || plan.Look().cut) {
        return;
      }
      snd_pcm_wait(pcm_, kWaitMillis);
    }
  }

  // A tone shorter than the start threshold would otherwise never be heard.
  void StartIfWaiting() {
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);
  }

  // Lets what is queued play to the end before the stream closes.
  void PlayOut() {
    StartIfWaiting();
    snd_pcm_sframes_t queued = 0;
    if (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING || snd_pcm_delay(pcm_, &queued) < 0) return;
    const ToneClock::time_point deadline =
        ToneClock::now() + std::chrono::milliseconds(std::max<snd_pcm_sframes_t>(queued, 0) *
                                                     1000 / kSampleRate) +
        kPlayOutMargin;
    while (ToneClock::now() < deadline && snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING &&
           !Idle()) {
      snd_pcm_wait(pcm_, kWaitMillis);
    }
  }

  snd_pcm_t* pcm_;
  Frames bufferSize_;
  Frames leadFrames_;
};

// Lets the stream start as soon as one period is written, instead of when the
// whole buffer is full, so a tone starts at once.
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

std::unique_ptr<ToneOutput> OpenAlsaOutput() {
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
  return std::make_unique<AlsaOutput>(pcm, bufferSize, LeadFrames(periodSize, bufferSize));
}

}  // namespace console
