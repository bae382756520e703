#pragma once

#include <chrono>
#include <cstdint>

#include "console/screen.h"
#include "console/short_text.h"

namespace console {

struct TimeOfDay {
  Word hour = 0;
  Word minute = 0;
  Word second = 0;
  Word hundredths = 0;
};

// The result of waiting for a key: a BIOS key code, or a break request
// (Ctrl+C, SIGINT, or the keyboard's input ended with no key left).
struct KeyWait {
  bool breakRequested = false;
  Byte code = 0;
};

// Everything the console needs of the machine. The terminal device drives a
// Linux terminal; the test device keeps an in-memory screen, scripted keys, a
// virtual clock and a log of tones.
class Device {
 public:
  virtual ~Device() = default;

  // Brings the display up to date with `screen`. Called before every key
  // wait and at the end; `events` says what happened since the previous call.
  virtual void Show(const Screen& screen, const ScreenEvents& events) = 0;

  // Waits for the next key code. Keys typed ahead come back in order; a key
  // without a character code comes back as 0 and then its scan code.
  virtual KeyWait WaitKey() = 0;
  // True when a break request is waiting; looks at new input without waiting.
  virtual bool BreakRequested() = 0;
  // Forgets every key typed ahead and any break request.
  virtual void DiscardKeys() = 0;

  virtual void StartTone(Word hz) = 0;
  virtual void StopTone() = 0;

  // Shows `screen` as Show does and returns `duration` after the call: the
  // drawing is part of the pause, as writing to a PC's video memory costs it
  // nothing, so a frame drawn before each pause keeps the pace of the pauses.
  virtual void Pause(std::chrono::milliseconds duration, const Screen& screen,
                     const ScreenEvents& events) = 0;
  virtual TimeOfDay LocalTime() = 0;

  // The program ends with `exitCode`: leave the machine fit for what comes next.
  virtual void Finish(int exitCode) = 0;
};

}  // namespace console
