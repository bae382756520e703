#pragma once

// The tones the program asked for, handed from the program's thread to the
// sound worker. The program's side only ever takes the lock for a few
// instructions, never while anything touches a sound device, so a sound
// output that hangs cannot hold the program up.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "console/short_text.h"
#include "console/tones/square_wave.h"

namespace console {

using ToneClock = std::chrono::steady_clock;

struct PlannedTone {
  std::uint64_t id = 0;
  Word hz = 0;
  ToneClock::time_point start;
  // The tone sounds at least until here: the end of the pauses it sounds through.
  ToneClock::time_point through;
  // Sounds until a stop whose time nobody knows yet (a key wait): fed as time goes.
  bool open = false;
  std::optional<ToneClock::time_point> end;

  // The frames of the tone due by `now`: all of them once the end is known,
  // up to the last pause's end while it sounds through pauses, and `lead`
  // ahead of `now` while open.
  Frames DueFrames(ToneClock::time_point now, Frames lead) const {
    if (end) return FramesFor(*end - start);
    const Frames sure = FramesFor(through - start);
    return open ? std::max(sure, FramesFor(now - start) + lead) : sure;
  }
};

class TonePlan {
 public:
  // A view of the plan: its first tone not yet played, and a number that
  // changes whenever the plan does.
  struct Snapshot {
    std::optional<PlannedTone> front;
    std::uint64_t version = 0;
    bool closed = false;
    // Closed by Cut: nothing queued need play out.
    bool cut = false;
  };

  // The program's side. Start ends a tone still sounding at `at`.
  void Start(Word hz, ToneClock::time_point at);
  void SoundThrough(ToneClock::time_point until);
  void SoundOn();
  void Stop(ToneClock::time_point at);
  // No more tones: the worker plays what is due and ends.
  void Close();
  // No more tones, and none left to play: the worker stops the sound and ends.
  void Cut();
  // Waits until the worker has ended or `deadline` passes; true when it has.
  bool WaitServed(ToneClock::time_point deadline);

  // The worker's side.
  Snapshot Look() const;
  // Drops tone `id` once played or skipped (nothing if it is gone already).
  void Done(std::uint64_t id);
  // Waits until the plan differs from `version`, or until `until`.
  void WaitForChange(std::uint64_t version, std::optional<ToneClock::time_point> until) const;
  void MarkServed();

 private:
  // Tones kept at most: an output that hangs loses the oldest ones.
  static constexpr std::size_t kMostTones = 64;

  PlannedTone* Sounding();
  void Changed();

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<PlannedTone> tones_;
  std::uint64_t nextId_ = 1;
  std::uint64_t version_ = 0;
  bool closed_ = false;
  bool cut_ = false;
  bool served_ = false;
};

}  // namespace console
