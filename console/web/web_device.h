#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "console/device.h"
#include "console/protocol/key_input.h"
#include "console/protocol/renderer.h"
#include "console/tones/tone_schedule.h"

namespace console {

// The console's device in a web page: the grid drawn by the same renderer as
// on a Linux terminal into the page's terminal widget, keys decoded from the
// bytes the widget sends, tones on the page's audio output, pauses and key
// waits that suspend the flow until the event loop of the program's thread
// (a worker of the page) resumes it.
class WebDevice final : public Device {
 public:
  WebDevice();

  void Show(const Screen& screen, const ScreenEvents& events) override;
  KeyWait WaitKey() override;
  bool BreakRequested() override;
  void DiscardKeys() override;
  void StartTone(Word hz) override;
  void StopTone() override;
  void Pause(std::chrono::milliseconds duration, const Screen& screen,
             const ScreenEvents& events) override;
  TimeOfDay LocalTime() override;
  void Finish(int exitCode) override;

 private:
  using AudioFrame = std::int64_t;

  // A tone on the audio output's clock. `through` is where the pauses it
  // sounds through end; none while it sounds until a stop nobody foresees.
  struct Tone {
    int id = 0;
    AudioFrame start = 0;
    std::optional<AudioFrame> through;
  };

  // Waits until `deadline` (page clock, ms; for ever without it), ending
  // sooner when keys come while the queue has room for them.
  void WaitForInput(std::optional<double> deadline);
  // Takes what the page holds, as far as the queue has room; the count.
  std::size_t TakeInput();
  void ExpireKeys();
  KeyInput::Millis Elapsed() const;
  void Write(const std::string& bytes);
  void EndTone(AudioFrame at);

  double start_;
  double clockStep_;  // how far a reading of the page clock may be off, ms
  Renderer renderer_;
  KeyInput input_{false};
  std::string out_;
  Screen shown_;  // what the last Show brought to the widget
  std::optional<Tone> tone_;
  // Where the last tone ended, while no key wait has waited since: a click
  // for a key typed ahead starts there, so clicks play back to back, once
  // the output has not reached it yet.
  std::optional<AudioFrame> lastToneEnd_;
  // The pauses of tones that sound back to back, on the page clock (ms).
  ToneSchedule<double> toneSchedule_;
  int nextToneId_ = 1;
};

// Runs a program's main flow in the page and returns its exit code.
int RunOnPage(void (*mainFlow)());

}  // namespace console
