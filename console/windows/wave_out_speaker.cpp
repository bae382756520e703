// The waveOut back end: the sound worker writes each tone's square wave to
// the default wave device in blocks, exactly the frames the tone is due and
// no more, so a click lasts its time and clicks that follow one another join
// in the stream, each whole. waveOut plays the queued blocks back to back and
// is silent between, so nothing queued is ever taken back but at a cut,
// which resets the device at once. Only a tone waiting on something of
// unknown length (a key) is fed a lead ahead of the clock.

#include "console/windows/wave_out_speaker.h"

// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <algorithm>
#include <list>
#include <vector>

#include "console/tones/square_wave.h"
#include "console/tones/worker_speaker.h"

namespace console {
namespace {

using namespace std::chrono_literals;

// How often an open tone is topped up, and the queue looked at while it plays.
constexpr DWORD kWaitMillis = 5;
constexpr auto kFeedInterval = std::chrono::milliseconds(kWaitMillis);
// The mixer's period the lead of an open tone covers twice.
constexpr auto kMixerPeriod = 10ms;
// Silence queued before a tone that finds the device idle: the slack in
// which the next tone, typed ahead, is written before this one has played,
// so the two join. The device starts playing at once, and would otherwise
// run dry for a moment at the end of every tone the program's thread could
// not follow with the next one before it ended.
constexpr auto kStartSlack = 30ms;
// A device with less than this still to play and no tone to follow runs
// dry soon...
constexpr auto kDryBelow = 5ms;
// ...and gets this much silence: the mixer holds back the last frames of a
// stream until more come, and the end of a lone click would otherwise be
// heard only with the next one.
constexpr auto kTailPush = 25ms;
// The longest block written at once: a long tone goes as several.
constexpr Frames kLongestBlock = kSampleRate;
// Beyond the frames still queued, how long the end waits for them to play.
constexpr auto kPlayOutMargin = 100ms;

// One block of the wave, queued on the device until it has played. Its
// header and samples stay where they are from the write until the device
// hands it back.
struct Block {
  WAVEHDR header{};
  std::vector<std::int16_t> samples;
};

class WaveOutOutput final : public ToneOutput {
 public:
  WaveOutOutput(HWAVEOUT device, HANDLE blockDone) : device_(device), blockDone_(blockDone) {}
  ~WaveOutOutput() override {
    waveOutReset(device_);
    Reclaim();
    waveOutClose(device_);
    CloseHandle(blockDone_);
  }
  WaveOutOutput(const WaveOutOutput&) = delete;
  WaveOutOutput& operator=(const WaveOutOutput&) = delete;

  void Serve(TonePlan& plan) override {
    bool tailPushedOut = true;  // nothing played yet
    for (;;) {
      Reclaim();
      const TonePlan::Snapshot snapshot = plan.Look();
      if (snapshot.front) {
        Play(plan, *snapshot.front);
        tailPushedOut = false;
        continue;
      }
      if (snapshot.cut) {
        waveOutReset(device_);  // stops at once: nothing is to play out
        return;
      }
      if (snapshot.closed) break;
      // Written only once the tone has nearly played, so that a tone that
      // follows at once still joins it.
      if (!tailPushedOut && RunningDry()) {
        WriteSilence(FramesFor(kTailPush));
        tailPushedOut = true;
      }
      const bool watching = !tailPushedOut || !queued_.empty();
      plan.WaitForChange(snapshot.version, watching
                                               ? std::optional(ToneClock::now() + kFeedInterval)
                                               : std::nullopt);
    }
    if (!tailPushedOut) WriteSilence(FramesFor(kTailPush));
    PlayOut();
  }

 private:
  // Writes `tone`'s wave as the plan makes it due, until its end is known
  // and all of it is written. A tone that finds the device (nearly) idle
  // starts after
  // the slack, or is skipped when its time is long past.
  void Play(TonePlan& plan, PlannedTone tone) {
    if (RunningDry()) {
      if (ToneClock::now() - tone.start > kLatestStart || !WriteSilence(FramesFor(kStartSlack))) {
        plan.Done(tone.id);
        return;
      }
    }
    Frames written = 0;
    for (;;) {
      const ToneClock::time_point now = ToneClock::now();
      const Frames due = tone.DueFrames(now, kLeadFrames);
      if (!WriteUpTo(tone.hz, due, written)) break;
      if (tone.end) break;
      const TonePlan::Snapshot seen = plan.Look();
      if (!seen.front || seen.front->id != tone.id) return;  // dropped meanwhile
      if (seen.front->DueFrames(now, kLeadFrames) == due && !seen.front->end) {
        plan.WaitForChange(seen.version,
                           tone.open ? std::optional(now + kFeedInterval) : std::nullopt);
      }
      const TonePlan::Snapshot latest = plan.Look();
      if (!latest.front || latest.front->id != tone.id) return;
      tone = *latest.front;
      Reclaim();
    }
    plan.Done(tone.id);
  }

  // Queues wave frames `written` ... `target` - 1; false when the device
  // takes no more.
  bool WriteUpTo(Word hz, Frames target, Frames& written) {
    while (written < target) {
      const Frames count = std::min(target - written, kLongestBlock);
      std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
      FillSquareWave(hz, written, samples);
      if (!Queue(std::move(samples))) return false;
      written += count;
    }
    return true;
  }

  bool WriteSilence(Frames frames) {
    return Queue(std::vector<std::int16_t>(static_cast<std::size_t>(frames)));
  }

  // Hands `samples` to the device as one block; false when it takes no more.
  bool Queue(std::vector<std::int16_t> samples) {
    const Frames frames = samples.size();
    auto block = std::make_unique<Block>();
    block->samples = std::move(samples);
    block->header.lpData = reinterpret_cast<LPSTR>(block->samples.data());
    block->header.dwBufferLength =
        static_cast<DWORD>(block->samples.size() * sizeof(std::int16_t));
    if (waveOutPrepareHeader(device_, &block->header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
      return false;
    }
    if (waveOutWrite(device_, &block->header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
      waveOutUnprepareHeader(device_, &block->header, sizeof(WAVEHDR));
      return false;
    }
    queued_.push_back(std::move(block));
    // A device that has run dry starts the block at once.
    drainsAt_ = std::max(drainsAt_, ToneClock::now()) +
                std::chrono::duration_cast<ToneClock::duration>(
                    std::chrono::nanoseconds(frames * 1'000'000'000 / kSampleRate));
    return true;
  }

  // Takes back the blocks that have played, oldest first.
  void Reclaim() {
    while (!queued_.empty() && (queued_.front()->header.dwFlags & WHDR_DONE) != 0) {
      waveOutUnprepareHeader(device_, &queued_.front()->header, sizeof(WAVEHDR));
      queued_.pop_front();
    }
  }

  // Nearly all that was written has played, by the clock: the device's own
  // position runs ahead of what is heard, and a block it holds back in part
  // is never handed back.
  bool RunningDry() const { return ToneClock::now() >= drainsAt_ - kDryBelow; }

  // Lets what is queued play to the end before the device closes.
  void PlayOut() {
    const ToneClock::time_point deadline = drainsAt_ + kPlayOutMargin;
    for (Reclaim(); !queued_.empty() && ToneClock::now() < deadline; Reclaim()) {
      WaitForSingleObject(blockDone_, kWaitMillis);
    }
  }

  static constexpr Frames kLeadFrames = LeadFrames(FramesFor(kMixerPeriod), 0);

  HWAVEOUT device_;
  HANDLE blockDone_;  // set by the device each time it hands a block back
  std::list<std::unique_ptr<Block>> queued_;
  ToneClock::time_point drainsAt_;  // when all that was written has played
};

std::unique_ptr<ToneOutput> OpenWaveOutput() {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = kSampleRate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = sizeof(std::int16_t);
  format.nAvgBytesPerSec = kSampleRate * format.nBlockAlign;
  const HANDLE blockDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (blockDone == nullptr) return nullptr;
  HWAVEOUT device = nullptr;
  if (waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(blockDone), 0,
                  CALLBACK_EVENT) != MMSYSERR_NOERROR) {
    CloseHandle(blockDone);
    return nullptr;
  }
  return std::make_unique<WaveOutOutput>(device, blockDone);
}

}  // namespace

std::unique_ptr<Speaker> OpenWaveOutSpeaker() {
  // Opening the device takes near 100 ms under Wine: done while the program
  // shows its first screen, the first key's click is on time.
  return OpenWorkerSpeaker({.openOutput = OpenWaveOutput, .openAtOnce = true});
}

}  // namespace console
