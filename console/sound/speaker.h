#pragma once

#include <chrono>
#include <memory>

#include "console/short_text.h"

namespace console {

// Tones of this many Hz or fewer never reach a speaker: the PC's timer divisor
// 1193180 / hz does not fit 16 bits below 19 Hz.
inline constexpr Word kHighestSilentHz = 18;

// A square-wave tone generator without threads: Start writes a short lead of
// wave, Pump tops it up (the device calls it at least every few milliseconds
// while a tone is on), and Stop keeps exactly the time elapsed since Start.
// Start while a tone is on ends that tone at `now` and starts the new one.
class Speaker {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~Speaker() = default;
  virtual void Start(Word hz, Clock::time_point now) = 0;
  virtual void Pump(Clock::time_point now) = 0;
  virtual void Stop(Clock::time_point now) = 0;
  // True while a tone is on.
  virtual bool Sounding() const = 0;
};

// Keeps libasound from ever printing its error messages (they would land over
// the screen). Call it before anything else touches ALSA; calling it again is
// harmless.
void SilenceAlsaErrors();

// A speaker that, at its first Start, opens the first sound output that works
// and keeps it: ALSA's default device, the PC-speaker input device, the
// console tone ioctl when standard input is a Linux virtual console; otherwise
// silence. Never prints, never stalls.
std::unique_ptr<Speaker> OpenSpeaker();

}  // namespace console
