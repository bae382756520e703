#pragma once

#include <chrono>

#include "console/short_text.h"

namespace console {

// Tones of this many Hz or fewer never reach a speaker: the PC's timer divisor
// 1193182 / hz does not fit 16 bits below 19 Hz.
inline constexpr Word kHighestSilentHz = 18;

// The speaker as the program's thread drives it. Each call only hands the
// tone's times to a sound worker and returns at once; the worker opens the
// output and plays them. A tone is told how long it lasts as the program
// goes: SoundThrough when it sounds through a pause (so exactly the wave up
// to the pause's end is due), SoundOn when it waits for something of unknown
// length (so the wave is fed as time goes), Stop with its end.
// Start while a tone is on ends that tone at `at` and starts the new one.
class Speaker {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~Speaker() = default;
  virtual void Start(Word hz, Clock::time_point at) = 0;
  virtual void SoundThrough(Clock::time_point until) = 0;
  virtual void SoundOn() = 0;
  virtual void Stop(Clock::time_point at) = 0;
  // True while a tone is on.
  virtual bool Sounding() const = 0;
  // The program ends other than normally: a tone on stops now, nothing
  // queued plays out, and the end waits only for the output to close.
  virtual void CutShort() = 0;
};

}  // namespace console
