#include "console/tones/tone_schedule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace console {
namespace {

using Schedule = ToneSchedule<double>;  // milliseconds

// What a device does, at `at` ms: a tone starts on its own or right where
// the last one ended, a 40 ms pause the tone sounds through begins (and
// ends when the schedule says, or later: the device wakes at `wake`), or
// something of unknown length comes between.
struct Step {
  enum Kind { kStart, kFollow, kPause, kForget } kind;
  double at = 0;
  double wake = 0;  // kPause: when the device woke; 0: on time
};

constexpr double kPause = 40;

// The end each pause was given, as "40 80".
std::string PauseEnds(const std::vector<Step>& steps) {
  Schedule schedule;
  std::string ends;
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::kStart:
      case Step::kFollow:
        schedule.ToneStarts(step.at, step.kind == Step::kFollow);
        break;
      case Step::kPause: {
        const double end = schedule.PauseEnd(step.at, kPause, /*toneSounds=*/true);
        schedule.PauseEnded(end);
        if (!ends.empty()) ends += ' ';
        ends += std::to_string(static_cast<int>(end));
        break;
      }
      case Step::kForget:
        schedule.Forget();
        break;
    }
  }
  return ends;
}

TEST(ToneSchedule, EachPauseCountsFromWhereTheLastWasDueWhileTheTonesKeepTheirPace) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::string ends;
  } cases[] = {
      {"a pause counts from the tone's start, not from a slow start",
       {{Step::kStart, 0}, {Step::kPause, 7}},
       "40"},
      {"pauses one tone sounds through: a late wake is made up by the next",
       {{Step::kStart, 0}, {Step::kPause, 0}, {Step::kPause, 55}},
       "40 80"},
      {"a tone right where the last one ended carries the schedule on",
       {{Step::kStart, 0}, {Step::kPause, 0}, {Step::kFollow, 55}, {Step::kPause, 55}},
       "40 80"},
      {"a tone of its own starts afresh, however late the last pause woke",
       {{Step::kStart, 0}, {Step::kPause, 0}, {Step::kStart, 140}, {Step::kPause, 140}},
       "40 180"},
      {"something of unknown length between starts the pauses from their start",
       {{Step::kStart, 0}, {Step::kPause, 0}, {Step::kForget, 0}, {Step::kPause, 60}},
       "40 100"},
  };
  for (const auto& c : cases) EXPECT_EQ(PauseEnds(c.steps), c.ends) << c.name;
}

TEST(ToneSchedule, APauseWithNoToneCountsFromItsStart) {
  Schedule schedule;
  schedule.ToneStarts(0, false);
  schedule.PauseEnded(40);
  EXPECT_EQ(schedule.PauseEnd(55, kPause, /*toneSounds=*/false), 95);
}

TEST(ToneSchedule, AToneStopsWhereItsLastPauseWasDue) {
  Schedule schedule;
  EXPECT_EQ(schedule.ToneEnd(3), 3) << "no pause yet: now";
  schedule.ToneStarts(0, false);
  schedule.PauseEnded(schedule.PauseEnd(0, kPause, true));
  EXPECT_EQ(schedule.ToneEnd(46), 40);
  schedule.Forget();
  EXPECT_EQ(schedule.ToneEnd(46), 46);
}

// The terminal's clock: a steady_clock time point and a duration in ms.
TEST(ToneSchedule, CountsOnAChronoClockAlike) {
  using namespace std::chrono_literals;
  using Clock = std::chrono::steady_clock;
  ToneSchedule<Clock::time_point> schedule;
  const Clock::time_point start{10s};
  schedule.ToneStarts(start, false);
  const Clock::time_point end = schedule.PauseEnd(start + 3ms, 40ms, true);
  EXPECT_EQ(end, start + 40ms);
}

}  // namespace
}  // namespace console
