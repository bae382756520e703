// The waveOut speaker heard through a sound server: click_player.exe, built
// for Windows, plays each scene under Wine, whose own sound driver sends it
// to a private PulseAudio server; the server's null sink is recorded from
// its monitor. Then typing_timer.exe itself, typed into through Wine's
// console on a pseudo-terminal. Runs where WINE_CLICK_PLAYER and
// WINE_TYPING_TIMER name the .exe files and WINEPREFIX a Wine prefix made
// already (tests/windows/click_check.sh sets them), and is skipped elsewhere.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "console/tones/square_wave.h"
#include "tests/support/pty_driver.h"
#include "tests/support/server_recording.h"
#include "tests/support/sound_server.h"
#include "tests/support/wav_clicks.h"

namespace {

using namespace std::chrono_literals;

constexpr int kClickFrames = static_cast<int>(console::FramesFor(40ms));
constexpr int kOneMillisecond = static_cast<int>(console::FramesFor(1ms));
// Far more than Wine takes to show typing_timer's first screen.
constexpr auto kFirstScreen = 3s;
constexpr auto kBetweenKeys = 300ms;

struct Heard {
  std::vector<ToneSpan> tones;
  std::vector<Stretch> stretches;
};

// A Wine process's first start on two busy cores took over 10 s once.
constexpr std::chrono::milliseconds kWineLimit = std::chrono::seconds(60);

class WineClick : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("WINEPREFIX") == nullptr || player_ == nullptr) {
      GTEST_SKIP() << "WINE_CLICK_PLAYER and WINEPREFIX are not set";
    }
    if (!server_.Ready()) GTEST_SKIP() << server_.WhyNot();
  }

  // What the server played while the player ran `scene`.
  void Play(const std::string& scene, Heard& heard) {
    ServerRecording recording(server_);
    ASSERT_TRUE(recording.Ready());
    ASSERT_EQ(RunWithServer(server_, {"wine", player_, scene}, kWineLimit), 0)
        << "click_player " << scene;
    recording.Finish(heard.tones, heard.stretches);
  }

  const char* player_ = std::getenv("WINE_CLICK_PLAYER");
  const char* typingTimer_ = std::getenv("WINE_TYPING_TIMER");
  const SoundServer server_{SoundServer::Kind::kPulseAudio};
};

TEST_F(WineClick, ALoneKeyGivesOneWholeClick) {
  Heard heard;
  ASSERT_NO_FATAL_FAILURE(Play("lone", heard));
  ASSERT_EQ(heard.tones.size(), 1u) << testing::PrintToString(heard.tones);
  EXPECT_TRUE(IsAClick(heard.tones.front()));
  EXPECT_EQ(heard.stretches.size(), 1u) << StretchesText(heard.stretches);
}

// Keys 300 ms apart: each click whole and on its own, none held back in
// part until the next.
TEST_F(WineClick, KeysApartGiveWholeClicksEachOnItsOwn) {
  Heard heard;
  ASSERT_NO_FATAL_FAILURE(Play("apart", heard));
  ASSERT_EQ(heard.tones.size(), 4u) << testing::PrintToString(heard.tones);
  for (const ToneSpan& tone : heard.tones) EXPECT_TRUE(IsAClick(tone));
  EXPECT_EQ(heard.stretches.size(), 4u) << StretchesText(heard.stretches);
}

// The process ends as the click ends: the speaker's end lets it play out.
TEST_F(WineClick, TheLastClickPlaysOutWhole) {
  Heard heard;
  ASSERT_NO_FATAL_FAILURE(Play("end", heard));
  ASSERT_EQ(heard.tones.size(), 1u) << testing::PrintToString(heard.tones);
  EXPECT_TRUE(IsAClick(heard.tones.front()));
}

TEST_F(WineClick, ClicksTypedAheadPlayBackToBackEachWhole) {
  Heard heard;
  ASSERT_NO_FATAL_FAILURE(Play("burst", heard));
  ASSERT_EQ(heard.tones.size(), 4u) << testing::PrintToString(heard.tones);
  for (const ToneSpan& tone : heard.tones) EXPECT_TRUE(IsAClick(tone));
  // One stretch of sound, no gap inside, the length of all four.
  ASSERT_EQ(heard.stretches.size(), 1u) << StretchesText(heard.stretches);
  EXPECT_NEAR(heard.stretches.front().frames, 4 * kClickFrames, kOneMillisecond);
}

// A tone through a key wait, stopped after 200 ms: fed with no gap, and
// longer only by the lead it is fed ahead of the clock.
TEST_F(WineClick, AToneThroughAKeyWaitSoundsUntilItsStop) {
  Heard heard;
  ASSERT_NO_FATAL_FAILURE(Play("held", heard));
  ASSERT_EQ(heard.stretches.size(), 1u) << StretchesText(heard.stretches);
  const int frames = heard.stretches.front().frames;
  EXPECT_GE(frames, 200 * kOneMillisecond);
  EXPECT_LE(frames, 230 * kOneMillisecond);
}

// The break 10 ms into the second click by the program's clock: the sound
// stops there, and nothing of what was asked for after it plays out (at
// most the device's own lag plays before the break takes hold).
TEST_F(WineClick, ABreakStopsTheSoundAtOnce) {
  Heard heard;
  ASSERT_NO_FATAL_FAILURE(Play("cut", heard));
  int frames = 0;
  for (const Stretch& stretch : heard.stretches) frames += stretch.frames;
  EXPECT_LT(frames, 2 * kClickFrames - 10 * kOneMillisecond)
      << testing::PrintToString(heard.tones) << StretchesText(heard.stretches);
}

// The environment Wine needs beside the server's: a pseudo-terminal's
// child gets no other.
std::vector<std::string> WineEnvironment(std::vector<std::string> environment) {
  for (const char* name : {"WINEPREFIX", "WINEARCH", "WINEDEBUG", "WINEDLLOVERRIDES"}) {
    if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
  }
  return environment;
}

// Four keys apart, six typed ahead and Enter: four clicks on their own,
// then six back to back, each whole.
TEST_F(WineClick, TypingTimerClicksEachKeyAndABurstTypedAhead) {
  if (typingTimer_ == nullptr) GTEST_SKIP() << "WINE_TYPING_TIMER is not set";
  ServerRecording recording(server_);
  ASSERT_TRUE(recording.Ready());
  {
    PtyProgram timer("/usr/bin/wine", {.environment = WineEnvironment(server_.Environment()),
                                       .arguments = {typingTimer_}});
    std::this_thread::sleep_for(kFirstScreen);
    for (const char key : std::string("kota")) {
      ASSERT_TRUE(timer.Send(std::string(1, key)));
      std::this_thread::sleep_for(kBetweenKeys);
    }
    ASSERT_TRUE(timer.Send("abcdef\r"));
    // Wine's console on a pseudo-terminal is the program's own: the window
    // is kept until a key.
    std::this_thread::sleep_for(kFirstScreen);
    ASSERT_TRUE(timer.Send(" "));
    ASSERT_TRUE(timer.WaitExit(10s).has_value()) << "typing_timer.exe still runs after Enter";
  }
  Heard heard;
  recording.Finish(heard.tones, heard.stretches);
  ASSERT_EQ(heard.tones.size(), 10u) << testing::PrintToString(heard.tones);
  for (const ToneSpan& tone : heard.tones) EXPECT_TRUE(IsAClick(tone));
  ASSERT_EQ(heard.stretches.size(), 5u) << StretchesText(heard.stretches);
  EXPECT_NEAR(heard.stretches.back().frames, 6 * kClickFrames, kOneMillisecond);
}

}  // namespace
