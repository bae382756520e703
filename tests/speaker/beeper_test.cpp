// The two PC-speaker back ends through their seams: the pcspkr input
// device's node is a FIFO read here, the console's tone ioctl a recorder.
// Each switches a tone on at its start and off at its end, with the values
// the kernel takes, and SilenceToneNow switches a tone off from any thread.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/sound/speaker_back_ends.h"
#include "console/tones/tone_plan.h"
#include "console/sound/tone_silencer.h"
#include "tests/support/wav_clicks.h"

namespace console {
namespace {

using Millis = std::chrono::milliseconds;
using Clock = ToneClock;

constexpr Millis kClick{40};
// Far longer than any switch takes, even on a loaded machine.
constexpr Millis kPromptly{2000};

TEST(BeeperSpeaker, TheConsoleToneTakesThePcTimersDivisor) {
  const struct {
    Word hz;
    unsigned long divisor;
  } cases[] = {{40, 29829}, {0, 0}, {19, 62799}, {1000, 1193}, {65535, 18}};
  for (const auto& c : cases) EXPECT_EQ(ConsoleToneDivisor(c.hz), c.divisor) << c.hz << " Hz";
}

// The values a back end set, as they came, from any thread.
struct Switch {
  unsigned long value;
  Clock::time_point at;
};
std::mutex switchesMutex;
std::vector<Switch> switches;

void RecordSwitch(int, unsigned long value) {
  const std::lock_guard lock(switchesMutex);
  switches.push_back({value, Clock::now()});
}

std::vector<Switch> Switches() {
  const std::lock_guard lock(switchesMutex);
  return switches;
}

// Waits until `count` switches are recorded.
bool WaitForSwitches(std::size_t count) {
  const Clock::time_point deadline = Clock::now() + kPromptly;
  while (Switches().size() < count) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(Millis(1));
  }
  return true;
}

// A tone output served on a thread of its own, as the sound worker does.
class Served {
 public:
  explicit Served(std::unique_ptr<ToneOutput> output)
      : output_(std::move(output)), worker_([this] { output_->Serve(plan_); }) {}
  ~Served() {
    plan_.Close();
    worker_.join();
  }
  Served(const Served&) = delete;
  Served& operator=(const Served&) = delete;
  TonePlan& Plan() { return plan_; }

 private:
  TonePlan plan_;
  std::unique_ptr<ToneOutput> output_;
  std::thread worker_;
};

// A click as the program makes one: 40 Hz through a 40 ms pause.
Clock::time_point Click(TonePlan& plan) {
  const Clock::time_point start = Clock::now();
  plan.Start(40, start);
  plan.SoundThrough(start + kClick);
  plan.Stop(start + kClick);
  return start;
}

TEST(BeeperSpeaker, TheConsoleToneIsSetToTheDivisorAndOffAfterTheClick) {
  switches.clear();
  AllowTones();
  Clock::time_point start;
  {
    Served served(OpenConsoleTone(-1, RecordSwitch));
    start = Click(served.Plan());
    ASSERT_TRUE(WaitForSwitches(2));
  }
  const std::vector<Switch> seen = Switches();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].value, 29829u);
  EXPECT_EQ(seen[1].value, 0u);
  EXPECT_GE(seen[1].at - start, kClick);
  EXPECT_LT(seen[1].at - start, kClick + kPromptly);
}

TEST(BeeperSpeaker, ThePcSpeakerInputGetsAToneEventAndAnOffEventAfterTheClick) {
  const TempDir temp;
  const std::string node = temp.Path() + "/pcspkr-event";
  ASSERT_EQ(mkfifo(node.c_str(), 0600), 0);
  const int fifo = open(node.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  AllowTones();
  std::vector<input_event> events;
  std::vector<Clock::time_point> times;
  Clock::time_point start;
  {
    std::unique_ptr<ToneOutput> output = OpenPcSpeakerInput(node.c_str());
    ASSERT_NE(output, nullptr);
    Served served(std::move(output));
    start = Click(served.Plan());
    const Clock::time_point deadline = Clock::now() + kPromptly;
    while (events.size() < 2 && Clock::now() < deadline) {
      pollfd readable{fifo, POLLIN, 0};
      if (poll(&readable, 1, 10) <= 0) continue;
      input_event event{};
      while (read(fifo, &event, sizeof event) == sizeof event) {
        events.push_back(event);
        times.push_back(Clock::now());
      }
    }
  }
  close(fifo);
  ASSERT_EQ(events.size(), 2u);
  for (const input_event& event : events) {
    EXPECT_EQ(event.type, EV_SND);
    EXPECT_EQ(event.code, SND_TONE);
  }
  EXPECT_EQ(events[0].value, 40);
  EXPECT_EQ(events[1].value, 0);
  EXPECT_GE(times[1] - start, kClick);
}

// A tone on while the worker waits for its end: SilenceToneNow switches it
// off on the caller's thread, and no tone is switched on again until
// AllowTones.
TEST(BeeperSpeaker, SilenceToneNowSwitchesOffAtOnceAndKeepsTonesOffUntilAllowed) {
  switches.clear();
  AllowTones();
  Served served(OpenConsoleTone(-1, RecordSwitch));
  TonePlan& plan = served.Plan();
  plan.Start(40, Clock::now());
  plan.SoundOn();
  ASSERT_TRUE(WaitForSwitches(1));
  SilenceToneNow();
  ASSERT_EQ(Switches().size(), 2u);
  EXPECT_EQ(Switches()[1].value, 0u);

  plan.Stop(Clock::now());
  Click(plan);
  std::this_thread::sleep_for(2 * kClick);
  const std::vector<Switch> whileSilenced = Switches();
  for (std::size_t i = 1; i < whileSilenced.size(); ++i) {
    EXPECT_EQ(whileSilenced[i].value, 0u) << "a tone on while silenced";
  }

  AllowTones();
  const std::size_t before = Switches().size();
  Click(plan);
  ASSERT_TRUE(WaitForSwitches(before + 2));
  EXPECT_EQ(Switches()[before].value, 29829u);
  EXPECT_EQ(Switches()[before + 1].value, 0u);
}

}  // namespace
}  // namespace console
