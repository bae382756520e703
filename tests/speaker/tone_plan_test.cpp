// The plan the program's thread hands the sound worker: how many frames of
// each tone are due from what the program has said so far.

#include "console/tones/tone_plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace console {
namespace {

using Millis = std::chrono::milliseconds;

const ToneClock::time_point kStart = ToneClock::time_point{} + std::chrono::seconds(10);
// Equals 20 ms at the 48 frames per millisecond the cases work with; of the results below, only
// the open key wait's includes it.
constexpr Frames kLead = 960;

ToneClock::time_point At(int milliseconds) { return kStart + Millis(milliseconds); }

TEST(TonePlan, FramesDueFromWhatTheProgramSaid) {
  const struct {
    const char* name;
    std::function<void(TonePlan&)> said;
    int nowMs;
    // {0} stands for a tone with nothing due, {} for a plan that has no tone left to look at.
    std::vector<Frames> due;  // of each tone, in order
  } cases[] = {
      {"a start alone: nothing due until it is known how long",
       [](TonePlan& plan) { plan.Start(40, At(0)); }, 5, {0}},
      {"a pause: the wave up to its end, however early",
       [](TonePlan& plan) {
         plan.Start(40, At(0));
         // 40 ms at 48 frames each is 1920, due in full although the clock still stands at the
         // tone's start.
         plan.SoundThrough(At(40));
       },
       0, {1920}},
      {"a pause ending earlier does not shorten it",
       [](TonePlan& plan) {
         plan.Start(40, At(0));
         plan.SoundThrough(At(40));
         plan.SoundThrough(At(30));
       },
       0, {1920}},
      {"a key wait: what has sounded plus a lead",
       [](TonePlan& plan) {
         plan.Start(40, At(0));
         // With no known end the due frames follow the clock: 10 ms is 480, and the lead of 960
         // makes 1440.
         plan.SoundOn();
       },
       10, {480 + kLead}},
      {"the stop sets the length, also after a key wait",
       [](TonePlan& plan) {
         plan.Start(40, At(0));
         plan.SoundOn();
         // Fixes the length at 25 ms, 1200 frames; still open at 100 ms, the tone would have 4800
         // plus the lead due.
         plan.Stop(At(25));
       },
       100, {1200}},
      {"a start while sounding ends the tone there",
       [](TonePlan& plan) {
         plan.Start(40, At(0));
         plan.SoundThrough(At(20));
         // Both tones stay queued: the first lasted 20 ms, 960 frames, and the second counts from
         // its own start, 40 ms or 1920.
         plan.Start(1000, At(20));
         plan.SoundThrough(At(60));
         plan.Stop(At(60));
       },
       0, {960, 1920}},
      {"a stop dated before the start is no tone",
       [](TonePlan& plan) {
         plan.Start(40, At(10));
         // A stop 10 ms before the start counts as 0 frames, not -480, and the tone still takes
         // its place in the queue.
         plan.Stop(At(0));
       },
       0, {0}},
      {"the end closes a pause's tone at the pause's end",
       [](TonePlan& plan) {
         plan.Start(40, At(0));
         plan.SoundThrough(At(40));
         plan.Close();
       },
       1000, {1920}},
      {"a cut end leaves nothing to play, not even what was due",
       [](TonePlan& plan) {
         plan.Start(40, At(0));
         plan.SoundThrough(At(40));
         plan.Start(40, At(40));
         plan.Cut();
       },
       1000, {}},
      {"a stop or pause with no tone on changes nothing",
       [](TonePlan& plan) {
         plan.Start(40, At(0));
         plan.Stop(At(40));
         plan.SoundThrough(At(100));
         plan.Stop(At(100));
       },
       0, {1920}},
  };
  for (const auto& c : cases) {
    TonePlan plan;
    c.said(plan);
    std::vector<Frames> due;
    // Done takes the measured tone off the front so that the next Look shows the one after it;
    // without it the loop would see the same tone forever.
    for (TonePlan::Snapshot seen = plan.Look(); seen.front; seen = plan.Look()) {
      due.push_back(seen.front->DueFrames(At(c.nowMs), kLead));
      plan.Done(seen.front->id);
    }
    EXPECT_EQ(due, c.due) << c.name;
  }
}

TEST(TonePlan, AnOutputThatHangsLosesTheOldestTonesOnly) {
  TonePlan plan;
  for (int i = 0; i < 100; ++i) {
    plan.Start(40, At(i * 100));
    plan.Stop(At(i * 100 + 40));
  }
  const TonePlan::Snapshot seen = plan.Look();
  ASSERT_TRUE(seen.front);
  // The last 64 of the 100 tones are kept, so 36 are dropped and the front is the one begun at
  // 3600 ms.
  EXPECT_EQ(seen.front->start, At((100 - 64) * 100));
  plan.Done(seen.front->id + 1);  // not the first: stays
  EXPECT_EQ(plan.Look().front->id, seen.front->id);
}

TEST(TonePlan, TheWorkersWaitEndsAtAChangeOrItsTime) {
  TonePlan plan;
  const std::uint64_t version = plan.Look().version;
  const ToneClock::time_point before = ToneClock::now();
  plan.WaitForChange(version, before + Millis(20));
  EXPECT_GE(ToneClock::now() - before, Millis(20));
  plan.Start(40, ToneClock::now());
  // With no deadline to end it, a wait that overlooked a change made before the call would hang
  // the test.
  plan.WaitForChange(version, std::nullopt);  // changed already: returns at once
  EXPECT_NE(plan.Look().version, version);
  EXPECT_FALSE(plan.Look().closed);
  plan.Cut();
  EXPECT_TRUE(plan.Look().closed && plan.Look().cut);
  // A deadline of now turns the wait into a plain query of whether the plan has been served.
  EXPECT_FALSE(plan.WaitServed(ToneClock::now()));
  plan.MarkServed();
  EXPECT_TRUE(plan.WaitServed(ToneClock::now()));
}

}  // namespace
}  // namespace console
