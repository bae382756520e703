#pragma once

#include <optional>

namespace console {

// When the pauses a tone sounds through end. Each counts from where the one
// before was due, not from when the program got round to it, so a slow start
// or a late wake-up neither lengthens nor shortens the tone: a late pause is
// made up by the next one. A tone of its own starts the schedule afresh at
// its start; a tone that plays right where the last one ended (the click for
// a key typed ahead) carries it on, so its pauses keep the pace of the tones
// before it. Something of unknown length between (a key wait that waits, a
// write that may block, a stop and continue) ends the schedule.
//
// Free of any clock: `TimePoint` is a clock's reading that a duration adds to
// (a steady_clock time point, a page's milliseconds as a double).
template <typename TimePoint>
class ToneSchedule {
 public:
  using Duration = decltype(TimePoint{} - TimePoint{});

  // A tone starts at `now`; `followsLastTone` when it plays right where the
  // last one ended.
  void ToneStarts(TimePoint now, bool followsLastTone) {
    if (!followsLastTone) due_ = now;
  }
  // When a pause of `duration` that begins at `now` ends: while a tone
  // sounds, counted from where the last pause was due (or the tone started).
  TimePoint PauseEnd(TimePoint now, Duration duration, bool toneSounds) const {
    return (toneSounds ? due_.value_or(now) : now) + duration;
  }
  // A pause the tone sounded through ended at `end` or later: the next one,
  // and the tone's stop, count from `end`.
  void PauseEnded(TimePoint end) { due_ = end; }
  // Where a tone stopped at `now` ends: where its last pause was due.
  TimePoint ToneEnd(TimePoint now) const { return due_.value_or(now); }
  // Something of unknown length came between: the schedule starts again.
  void Forget() { due_.reset(); }

 private:
  std::optional<TimePoint> due_;  // where the last pause was due, or the tone started
};

}  // namespace console
