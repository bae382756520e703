// The web device against a page of its own (fake_page): pauses, key waits
// and the clicks' schedule on the audio clock, in frames at 48 kHz.

#include "console/web/web_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/web/fake_page.h"

namespace console {
namespace {

using namespace std::chrono_literals;
using Log = std::vector<std::string>;

constexpr Word kClickHz = 40;

class WebDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { fake_page::Reset(); }
  fake_page::Page& Page() { return fake_page::Current(); }

  // What the typing timer does for an accepted key: a 40 ms click. Returns
  // how long its pause took on the page's clock (ms).
  double Click(WebDevice& device) {
    device.StartTone(kClickHz);
    const double pauseStart = Page().now;
    device.Pause(40ms, Screen{}, {});
    const double paused = Page().now - pauseStart;
    device.StopTone();
    return paused;
  }
  Log Plays() const {
    Log plays;
    for (const std::string& entry : fake_page::Current().log) {
      if (entry.starts_with("play")) plays.push_back(entry);
    }
    return plays;
  }
  Byte ReadKey(WebDevice& device) {
    const KeyWait key = device.WaitKey();
    EXPECT_FALSE(key.breakRequested);
    return key.code;
  }
};

// The clock reads 1000 ms at the start: audio frame 48000. A tone starts
// 40 ms (1920 frames) ahead of the output.
TEST_F(WebDeviceTest, AClickIs1920FramesItsStopSetWhenThePauseStarts) {
  WebDevice device;
  device.StartTone(kClickHz);
  device.Pause(40ms, Screen{}, {});
  EXPECT_EQ(Page().log, (Log{"play 1 at 49920", "stop 1 at 51840"}));
  device.StopTone();
  EXPECT_EQ(Page().log.back(), "stop 1 at 51840");
}

TEST_F(WebDeviceTest, ClicksForKeysTypedAheadFollowBackToBackThoughEveryPauseWakesLate) {
  Page().keys = {{1000, "abcd"}};
  Page().wakesEarlyBy = -15;
  WebDevice device;
  for (const char key : std::string("abcd")) {
    EXPECT_EQ(ReadKey(device), key);
    Click(device);
  }
  const Log plays_and_stops = {"play 1 at 49920", "stop 1 at 51840", "stop 1 at 51840",
                               "play 2 at 51840", "stop 2 at 53760", "stop 2 at 53760",
                               "play 3 at 53760", "stop 3 at 55680", "stop 3 at 55680",
                               "play 4 at 55680", "stop 4 at 57600", "stop 4 at 57600"};
  EXPECT_EQ(Page().log, plays_and_stops);
}

// The first click's pause wakes 100 ms late, at 1140 ms (frame 54720), when
// that click has long ended: the next one cannot follow it and starts the
// lead ahead, and the pauses count from there, never from the late one's
// schedule, which would end them at once to catch up.
TEST_F(WebDeviceTest, AfterALateWakeTheNextClickStartsAfreshAndNoLaterPauseIsShort) {
  const std::string keys = "abcde";
  Page().keys = {{1000, keys}};
  WebDevice device;
  std::vector<double> pauses;
  for (const char key : keys) {
    EXPECT_EQ(ReadKey(device), key);
    if (key == 'a') Page().nextTimerLateBy = 100;
    pauses.push_back(Click(device));
  }
  // The late wait was set to end half a millisecond short of its pause.
  EXPECT_EQ(Plays(), (Log{"play 1 at 49920", "play 2 at 56616", "play 3 at 58536",
                          "play 4 at 60456", "play 5 at 62376"}));
  for (std::size_t i = 1; i < pauses.size(); ++i) {
    EXPECT_GE(pauses[i], 40) << "the pause of click " << i + 1;
  }
}

TEST_F(WebDeviceTest, AKeyWaitThatWaitsStartsTheNextClickAfresh) {
  Page().keys = {{1000, "a"}, {2000, "b"}};
  WebDevice device;
  ReadKey(device);
  Click(device);
  ReadKey(device);
  Click(device);
  // 2000 ms is frame 96000; the lead on top.
  EXPECT_EQ(Page().log[3], "play 2 at 97920");
}

TEST_F(WebDeviceTest, APauseNeverEndsEarlyWhenThePageWakesEarly) {
  Page().wakesEarlyBy = 1;
  WebDevice device;
  device.Pause(40ms, Screen{}, {});
  EXPECT_GE(Page().now, 1040);
}

// Read a step low as the pause starts and a step high as it ends, a coarse
// clock makes the pause look two steps longer than it is.
TEST_F(WebDeviceTest, APauseNeverEndsEarlyOnAClockThatReadsUpToAStepOffEitherWay) {
  Page().clockStep = 1;
  WebDevice device;
  const double start = Page().now;
  Page().readsHighFrom = start + 0.5;
  device.Pause(40ms, Screen{}, {});
  EXPECT_GE(Page().now - start, 40);
}

// Every wait resumes the flow a little after its time, as the page's event
// loop does: the pause still ends on time, not that little later.
TEST_F(WebDeviceTest, APauseEndsOnTimeThoughEveryWaitResumesTheFlowLate) {
  Page().wakesEarlyBy = -0.2;
  WebDevice device;
  const double start = Page().now;
  device.Pause(40ms, Screen{}, {});
  EXPECT_DOUBLE_EQ(Page().now, start + 40);
}

// The frame drawn for a pause is drawn within it: however long the drawing
// takes, the pause ends its length after the call, neither before nor later.
TEST_F(WebDeviceTest, TheFrameShownForAPauseIsDrawnWithinIt) {
  WebDevice device;
  Screen screen;
  screen.Write('A');
  Page().writeCostMs = 3;
  const double start = Page().now;
  device.Pause(10ms, screen, screen.TakeEvents());
  EXPECT_NE(Page().written.find('A'), std::string::npos);
  EXPECT_EQ(Page().now, start + 10);
}

TEST_F(WebDeviceTest, ATonePausedThenIntoAKeyWaitSoundsUntilTheStop) {
  Page().keys = {{1100, "x"}};
  WebDevice device;
  device.StartTone(kClickHz);
  device.Pause(20ms, Screen{}, {});
  ReadKey(device);
  device.StopTone();
  // 1100 ms is frame 52800.
  EXPECT_EQ(Page().log,
            (Log{"play 1 at 49920", "stop 1 at 50880", "stop 1 open", "stop 1 at 52800"}));
}

TEST_F(WebDeviceTest, SilentWhileThePageHasNoSound) {
  Page().audioRunning = false;
  WebDevice device;
  Click(device);
  EXPECT_EQ(Page().log, Log{});
}

TEST_F(WebDeviceTest, ABreakSilencesTheClicksANormalEndLetsThemPlayOut) {
  const struct {
    int exitCode;
    Log log;
  } cases[] = {
      {255, {"play 1 at 49920", "silence", "ended 255"}},
      {0, {"play 1 at 49920", "ended 0"}},
  };
  for (const auto& c : cases) {
    fake_page::Reset();
    WebDevice device;
    device.StartTone(kClickHz);
    device.Finish(c.exitCode);
    EXPECT_EQ(Page().log, c.log) << c.exitCode;
  }
}

TEST_F(WebDeviceTest, CtrlCIsABreakEscAloneAKeyAfterItsTimeout) {
  Page().keys = {{1000, "\x1b"}, {1200, "\x03"}};
  WebDevice device;
  EXPECT_EQ(ReadKey(device), 27);
  EXPECT_TRUE(device.WaitKey().breakRequested);
}

// A paste larger than the key queue: the device takes what fits and leaves
// the rest in the page until the program has read its way down, every key
// kept in order. A pause meanwhile waits for its time, not for keys it
// cannot take.
TEST_F(WebDeviceTest, APasteBeyondTheQueuesRoomWaitsInThePageNoKeyLost) {
  constexpr std::size_t kBeyond = 1000;
  std::string paste;
  for (std::size_t i = 0; i < KeyQueue::kCapacity + kBeyond; ++i) {
    paste += static_cast<char>('a' + i % 26);
  }
  Page().keys = {{1000, paste}};
  WebDevice device;
  device.Pause(40ms, Screen{}, {});
  EXPECT_EQ(Page().arrived.size(), kBeyond);
  EXPECT_FALSE(Page().spun);
  EXPECT_GE(Page().now, 1040);
  std::string read;
  while (read.size() < paste.size()) read += static_cast<char>(ReadKey(device));
  EXPECT_EQ(read, paste);
}

TEST_F(WebDeviceTest, DiscardingKeysForgetsWhatThePageHoldsBeyondTheRoomToo) {
  Page().keys = {{1000, std::string(KeyQueue::kCapacity * 2 + 10, 'a')}, {2000, "x"}};
  WebDevice device;
  device.Pause(40ms, Screen{}, {});
  device.DiscardKeys();
  EXPECT_EQ(ReadKey(device), 'x');
}

TEST_F(WebDeviceTest, TheTimeOfDayInHundredths) {
  WebDevice device;
  const TimeOfDay time = device.LocalTime();
  EXPECT_EQ((std::vector<Word>{time.hour, time.minute, time.second, time.hundredths}),
            (std::vector<Word>{23, 59, 59, 99}));
}

}  // namespace
}  // namespace console
