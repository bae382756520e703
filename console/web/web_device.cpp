#include "console/web/web_device.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "console/console.h"
#include "console/tones/square_wave.h"
#include "console/web/page_imports.h"

namespace console {

namespace {

constexpr std::size_t kReadSize = 1024;
// The last stretch of a pause, ms, held without suspending the flow: resuming
// it from the page's event loop takes about a tenth of a millisecond, more
// on a busy machine.
constexpr double kHeldMs = 0.5;
// A tone is scheduled this far ahead of the audio output's clock, which
// moves in steps of its render quanta; it also lets clicks for keys typed
// ahead start where the last one ended although the flow resumes a little
// late after each pause.
constexpr std::int64_t kToneLeadFrames = static_cast<std::int64_t>(kSampleRate / 25);  // 40 ms
// A tone the output plays repeated: one second of the wave holds a whole
// number of its periods for any frequency in whole hertz.
constexpr std::size_t kWaveFrames = kSampleRate;
// The audio output renders in blocks of this many frames.
constexpr std::int64_t kRenderQuantum = 128;

std::int64_t FramesOf(std::chrono::milliseconds duration) {
  return static_cast<std::int64_t>(FramesFor(duration));
}

// One second of the speaker's square wave, as the audio output's samples.
std::vector<float> WaveSamples(Word hz) {
  std::vector<float> samples(kWaveFrames);
  for (std::size_t frame = 0; frame < samples.size(); ++frame) {
    samples[frame] = static_cast<float>(SquareWaveSample(hz, frame)) / 32768.0f;
  }
  return samples;
}

}  // namespace

WebDevice::WebDevice() : start_(page_now()), clockStep_(page_clock_step()) {
  renderer_.SetWindowSize(kColumns, kRows);
  // The widget is fresh: nothing in it to scroll away.
  out_.clear();
  renderer_.StartSession(out_, Renderer::Start::kModesOnly);
  Write(out_);
}

void WebDevice::Show(const Screen& screen, const ScreenEvents& events) {
  shown_ = screen;
  out_.clear();
  renderer_.Render(screen, events, out_);
  Write(out_);
}

KeyWait WebDevice::WaitKey() {
  // A tone sounding into a key wait sounds until a stop nobody can foresee.
  if (tone_ && tone_->through) {
    tone_->through.reset();
    page_stop_tone(tone_->id, kOpenToneEnd);
  }
  for (;;) {
    TakeInput();
    ExpireKeys();
    if (const std::optional<KeyWait> key = input_.Next()) return *key;
    lastToneEnd_.reset();
    toneSchedule_.Forget();
    std::optional<double> deadline;
    if (const auto due = input_.Deadline()) deadline = start_ + static_cast<double>(due->count());
    WaitForInput(deadline);
  }
}

bool WebDevice::BreakRequested() {
  TakeInput();
  ExpireKeys();
  return input_.BreakRequested();
}

// Everything typed so far goes, what the page still holds beyond the queue's
// room too.
void WebDevice::DiscardKeys() {
  input_.Discard();
  while (TakeInput() > 0) input_.Discard();
}

void WebDevice::StartTone(Word hz) {
  const double audioNow = page_audio_frame();
  if (tone_) EndTone(std::max(tone_->through.value_or(0), static_cast<AudioFrame>(audioNow)));
  if (audioNow < 0) return;  // no sound to be had: the click is silent
  const auto now = static_cast<AudioFrame>(audioNow);
  const bool followsLastTone = lastToneEnd_ && *lastToneEnd_ >= now + kRenderQuantum;
  toneSchedule_.ToneStarts(page_now(), followsLastTone);
  const Tone tone{nextToneId_++, followsLastTone ? *lastToneEnd_ : now + kToneLeadFrames,
                  std::nullopt};
  const std::vector<float> samples = WaveSamples(hz);
  page_play_tone(tone.id, static_cast<double>(tone.start), samples.data(), samples.size());
  tone_ = tone;
}

void WebDevice::StopTone() {
  if (!tone_) return;
  const auto audioNow = static_cast<AudioFrame>(page_audio_frame());
  EndTone(tone_->through.value_or(std::max(tone_->start, audioNow)));
}

void WebDevice::Pause(std::chrono::milliseconds duration, const Screen& screen,
                      const ScreenEvents& events) {
  // While tones sound back to back, the pauses keep the pace the tones have
  // on the audio clock: a late wake-up is made up by the next pause rather
  // than pushing every later click off its place.
  const double due =
      toneSchedule_.PauseEnd(page_now(), static_cast<double>(duration.count()), tone_.has_value());
  // The stop goes on the audio clock now: stopped when the pause ends, the
  // tone would already have played on by the audio thread's lead.
  if (tone_) {
    tone_->through = tone_->through.value_or(tone_->start) + FramesOf(duration);
    page_stop_tone(tone_->id, static_cast<double>(*tone_->through));
    toneSchedule_.PauseEnded(due);
  }
  Show(screen, events);
  // The pause is counted from one reading of the page clock to another, and
  // each may be a step off the time either way.
  const double deadline = due + 2 * clockStep_;
  // Resuming the flow after a wait takes a little while, so the wait ends
  // short of the deadline and the rest is held here.
  const double wakeAt = deadline - kHeldMs;
  while (page_now() < wakeAt) {
    WaitForInput(wakeAt);
    TakeInput();
    ExpireKeys();
  }
  page_hold_until(deadline);
}

TimeOfDay WebDevice::LocalTime() {
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  page_local_time(&hour, &minute, &second, &millisecond);
  return TimeOfDay{static_cast<Word>(hour), static_cast<Word>(minute), static_cast<Word>(second),
                   static_cast<Word>(millisecond / 10)};
}

void WebDevice::Finish(int exitCode) {
  // A break ends at once, with no click left to play out.
  if (exitCode != 0) {
    page_silence();
    tone_.reset();
  }
  // The cursor where the program left it, shown or hidden, auto-wrap back on.
  Write(renderer_.SessionEndBytes(shown_));
  page_program_ended(exitCode);
}

void WebDevice::WaitForInput(std::optional<double> deadline) {
  // Without a deadline, a day: the page resumes the flow when keys come.
  constexpr double kLongWait = 86'400'000.0;
  // A full queue is not added to: the page holds the rest, and a wait that
  // ended for keys it cannot take would spin.
  const bool forInput = input_.Room() > 0;
  page_wait_input(deadline ? std::max(0.0, *deadline - page_now()) : kLongWait, forInput);
}

std::size_t WebDevice::TakeInput() {
  std::array<Byte, kReadSize> buffer;
  std::size_t taken = 0;
  for (;;) {
    const std::size_t room = std::min(buffer.size(), input_.Room());
    if (room == 0) return taken;
    const std::size_t count = page_take_input(buffer.data(), room);
    if (count == 0) return taken;
    input_.Feed(std::span(buffer.data(), count), Elapsed());
    taken += count;
  }
}

void WebDevice::ExpireKeys() { input_.Expire(Elapsed()); }

KeyInput::Millis WebDevice::Elapsed() const {
  return KeyInput::Millis(static_cast<std::int64_t>(std::floor(page_now() - start_)));
}

void WebDevice::Write(const std::string& bytes) {
  if (!bytes.empty()) page_write(bytes.data(), bytes.size());
}

void WebDevice::EndTone(AudioFrame at) {
  page_stop_tone(tone_->id, static_cast<double>(at));
  lastToneEnd_ = at;
  tone_.reset();
}

int RunOnPage(void (*mainFlow)()) {
  WebDevice device;
  return RunProgram(device, mainFlow);
}

}  // namespace console
