#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/device.h"
#include "console/protocol/key_input.h"
#include "console/protocol/renderer.h"
#include "console/sound/speaker.h"
#include "console/terminal/terminal_mode.h"
#include "console/tones/tone_schedule.h"

namespace console {

// The console's device on a Linux terminal: the grid drawn with escape
// sequences, keys decoded from raw input, tones on the speaker, pauses on the
// monotonic clock. Signals are acted on at every wait and every Show: a
// resize or a continue repaints, Ctrl+Z and SIGTSTP suspend, SIGINT is a
// break, and every other signal whose default action ends a process (and a
// hang-up) restores the terminal and ends the program by that signal.
// Either side may be no terminal: output is then the same byte stream for an
// 80x25 window, input the same keys read from a file or pipe.
class TerminalDevice final : public Device {
 public:
  TerminalDevice(int inFd, int outFd);
  // Gives the terminal back if Finish has not.
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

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
  using Clock = std::chrono::steady_clock;

  // Acts on the signals that came and on a Ctrl+Z read.
  void Attend();
  void RepaintIfDue(Renderer::View view = Renderer::View::kStays);
  void ShowCursorRow();
  void ReadWindowSize();
  void Suspend();
  void Resume();
  [[noreturn]] void DieBy(int signal);
  void GiveBack(std::string_view lastBytes,
                TerminalMode::Drain drain = TerminalMode::Drain::kWait);

  // Waits in ppoll until `until` (for ever without it), with the handled
  // signals let through; true when input is ready to read.
  bool WaitUntil(std::optional<Clock::time_point> until, bool forInput);
  void ReadInput();
  void HangUp();
  void EndInput();
  void ExpireKeys();
  std::optional<Clock::time_point> KeyDeadline() const;
  KeyInput::Millis Elapsed() const;
  bool Sounding() const;

  void Write(std::string_view bytes);
  ssize_t WriteLettingSignalsIn(std::string_view bytes);
  ssize_t WriteWithoutWaiting(std::string_view bytes);

  int inFd_;
  int outFd_;
  bool outputIsTerminal_;
  Clock::time_point start_;
  TerminalMode mode_;
  Renderer renderer_;
  KeyInput input_;
  std::unique_ptr<Speaker> speaker_;  // opened at the first tone
  // The pauses a tone sounds through, and its stop, count from the tone's
  // start and then from where each pause was due, so a slow start (the
  // speaker opened at the first tone) or a late wake-up neither lengthens
  // nor shortens a tone.
  ToneSchedule<Clock::time_point> toneSchedule_;
  unsigned resumes_ = 0;  // continues after a stop, counted
  Screen shown_;                      // what the last Show brought to the terminal
  std::string out_;
  bool outputGone_ = false;
  bool repaintDue_ = false;
  bool finished_ = false;
  bool dying_ = false;  // a fatal signal came: write only what goes out at once
};

}  // namespace console
