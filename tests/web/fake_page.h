#pragma once

// A page for the web device outside a browser: a clock that moves only when
// the device waits, keys that arrive at set times, an audio output whose
// frame follows the clock, and a log of what the device asked of the page.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace fake_page {

struct ArrivingKeys {
  double at = 0;  // page clock, ms
  std::string bytes;
};

struct Page {
  double now = 1000;
  // Each wait ends this much before the time asked for, as a timer that
  // truncates fractions of a millisecond may.
  double wakesEarlyBy = 0;  // negative: late
  // The next wait its timer ends wakes this much later still, once, as a
  // busy or throttled page's may.
  double nextTimerLateBy = 0;
  // The clock's step, ms. A coarsened clock with jitter reads up to a step
  // off the time either way: this one reads almost a step low until
  // `readsHighFrom`, almost a step high from then on.
  double clockStep = 0;
  double readsHighFrom = std::numeric_limits<double>::infinity();
  // What each write of the device costs on the clock, as drawing a frame does.
  double writeCostMs = 0;
  bool audioRunning = true;
  double audioFrameAtZero = 0;  // the audio frame when the clock read 0
  std::vector<ArrivingKeys> keys;
  std::string arrived;           // keys come, not yet taken
  std::vector<std::string> log;  // "play 1 at 50880", "stop 1 at 52800", "silence", "ended 0"
  std::string written;
  int ended = -1;
  // Waits that ended at once for keys the device left where they were.
  int wakesForKeysLeft = 0;
  bool spun = false;  // more of them in a row than any device needs
};

inline constexpr int kSpinWakes = 100;

// The page the device talks to; Reset gives a fresh one.
Page& Current();
void Reset();

}  // namespace fake_page
