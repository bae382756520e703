/*
 * Queues tones under one mutex and numbers each change, so a worker can copy the front tone, play
 * it without holding the lock, and sleep until the number moves on. Only the last tone in the
 * queue can lack an end: the program's calls extend or end that one, while the worker takes tones
 * off the front.
 */
#include "console/tones/tone_plan.h"

namespace console {

void TonePlan::Start(Word hz, ToneClock::time_point at) {
  {
    const std::lock_guard lock(mutex_);
    if (PlannedTone* tone = Sounding()) tone->end = std::max(at, tone->start);
    if (tones_.size() >= kMostTones) tones_.pop_front();
    PlannedTone tone;
    tone.id = nextId_++;
    tone.hz = hz;
    // With both times equal no frames are due yet; a later SoundThrough 40 ms past the start makes
    // 1920 due.
    tone.start = tone.through = at;
    tones_.push_back(tone);
    Changed();
  }
  // WaitServed and WaitForChange sleep on this same variable, so waking just one waiter could pick
  // the wrong one.
  changed_.notify_all();
}

void TonePlan::SoundThrough(ToneClock::time_point until) {
  {
    const std::lock_guard lock(mutex_);
    PlannedTone* tone = Sounding();
    if (tone == nullptr || until <= tone->through) return;
    tone->through = until;
    Changed();
  }
  changed_.notify_all();
}

void TonePlan::SoundOn() {
  {
    const std::lock_guard lock(mutex_);
    PlannedTone* tone = Sounding();
    if (tone == nullptr || tone->open) return;
    tone->open = true;
    Changed();
  }
  changed_.notify_all();
}

void TonePlan::Stop(ToneClock::time_point at) {
  {
    const std::lock_guard lock(mutex_);
    PlannedTone* tone = Sounding();
    if (tone == nullptr) return;
    // Clamped because a tone may be scheduled to start after `at`, and its length must not go
    // negative.
    tone->end = std::max(at, tone->start);
    Changed();
  }
  changed_.notify_all();
}

void TonePlan::Close() {
  {
    const std::lock_guard lock(mutex_);
    if (PlannedTone* tone = Sounding()) tone->end = tone->open ? ToneClock::now() : tone->through;
    closed_ = true;
    Changed();
  }
  changed_.notify_all();
}

void TonePlan::Cut() {
  {
    const std::lock_guard lock(mutex_);
    tones_.clear();
    closed_ = true;
    cut_ = true;
    Changed();
  }
  changed_.notify_all();
}

bool TonePlan::WaitServed(ToneClock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return changed_.wait_until(lock, deadline, [this] { return served_; });
}

TonePlan::Snapshot TonePlan::Look() const {
  const std::lock_guard lock(mutex_);
  Snapshot snapshot;
  snapshot.version = version_;
  snapshot.closed = closed_;
  snapshot.cut = cut_;
  if (!tones_.empty()) snapshot.front = tones_.front();
  return snapshot;
}

void TonePlan::Done(std::uint64_t id) {
  {
    const std::lock_guard lock(mutex_);
    // Start may have dropped this tone from a full queue, or Cut emptied it; popping unchecked
    // would lose a tone not yet played.
    if (tones_.empty() || tones_.front().id != id) return;
    tones_.pop_front();
    Changed();
  }
  changed_.notify_all();
}

void TonePlan::WaitForChange(std::uint64_t version,
                             std::optional<ToneClock::time_point> until) const {
  std::unique_lock lock(mutex_);
  // A change made between Look and this wait already differs, so it is not slept through.
  const auto differs = [&] { return version_ != version; };
  if (until) {
    changed_.wait_until(lock, *until, differs);
  } else {
    changed_.wait(lock, differs);
  }
}

void TonePlan::MarkServed() {
  {
    const std::lock_guard lock(mutex_);
    served_ = true;
    Changed();
  }
  changed_.notify_all();
}

// The last tone, while no end is set for it.
PlannedTone* TonePlan::Sounding() {
  if (tones_.empty() || tones_.back().end) return nullptr;
  return &tones_.back();
}

void TonePlan::Changed() { ++version_; }

}  // namespace console
