#pragma once

#include <chrono>
#include <memory>

#include "console/short_text.h"

namespace console {

// A square-wave tone generator without threads: Start writes a short lead of
// wave, Pump tops it up (the device calls it at least every few milliseconds
// while a tone is on), and Stop keeps exactly the time elapsed since Start.
class Speaker {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~Speaker() = default;
  virtual void Start(Word hz, Clock::time_point now) = 0;
  virtual void Pump(Clock::time_point now) = 0;
  virtual void Stop(Clock::time_point now) = 0;
  virtual bool Sounding() const = 0;
};

// The first sound output that opens: ALSA's default device, the PC-speaker
// input device, the console tone ioctl on a Linux virtual console; otherwise
// silence. Never prints, never stalls.
std::unique_ptr<Speaker> OpenSpeaker();

}  // namespace console
