// The click, for real: typing_timer in a pseudo-terminal with ALSA's default
// device pointed (through the child's environment) at the file plugin over
// the null device, and the tones read back from the recorded WAV.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "console/tones/square_wave.h"
#include "tests/e2e/typing_timer_run.h"
#include "tests/support/pty_driver.h"
#include "tests/support/wav_clicks.h"

namespace {

using namespace typing_timer_e2e;

constexpr double kClickHz = 40;
// The tone and its pause keep one schedule, so a click is exactly 40 ms of
// wave however the program was scheduled.
constexpr console::Frames kClickFrames = console::FramesFor(std::chrono::milliseconds(40));
constexpr std::chrono::milliseconds kBetweenKeys{150};

PtyProgram::Options RecordingTo(const std::string& alsaConfig) {
  return {.environment = {"ALSA_CONFIG_PATH=" + alsaConfig}};
}

void ExpectClicks(const std::vector<ToneSpan>& tones, size_t count) {
  ASSERT_EQ(tones.size(), count);
  for (size_t i = 0; i < tones.size(); ++i) {
    EXPECT_NEAR(tones[i].hz, kClickHz, kClickHz * 0.01) << "tone " << i << ": " << tones[i];
    EXPECT_EQ(tones[i].frames, kClickFrames) << "tone " << i << ": " << tones[i];
    EXPECT_TRUE(tones[i].startsHigh) << "tone " << i << ": " << tones[i];
  }
}

TEST(ClickE2e, ThreeLettersMakeThreeClicksOf40HzFor40Ms) {
  const TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  TypingTimer timer(RecordingTo(WriteAlsaFileConfig(dir.Path())));
  ASSERT_TRUE(timer.ShowsField(""));
  std::string field;
  for (const char letter : std::string("kot")) {
    ASSERT_TRUE(timer.Program().Send(std::string(1, letter)));
    field += letter;
    ASSERT_TRUE(timer.ShowsField(field));
    std::this_thread::sleep_for(kBetweenKeys);  // a typist's pace, not a paste
  }
  ASSERT_TRUE(timer.Program().Send("\r"));
  ExpectNormalEnd(timer, field, 3);
  ExpectClicks(FindSquareWaveTones(RecordedWavPath(dir.Path())), 3);
}

TEST(ClickE2e, OneClickPerAcceptedKeyOrBackspace) {
  struct Case {
    const char* name;
    std::string keys;
    std::string field;
    size_t clicks;
  };
  const std::vector<Case> cases = {
      {"Backspace clicks", "ab\x7f", "a", 3},
      {"Backspace on an empty field is silent", "\x7f", "", 0},
      {"keys past the limit are silent", "abcdefghijklm", "abcdefghij", 10},
      {"keys without a character code are silent", "\x1b[24~\t", "\x86", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    TypingTimer timer(RecordingTo(WriteAlsaFileConfig(dir.Path())));
    ASSERT_TRUE(timer.ShowsField(""));
    ASSERT_TRUE(timer.Program().Send(c.keys + "\r"));
    ExpectNormalEnd(timer, c.field, static_cast<int>(c.clicks));
    ExpectClicks(FindSquareWaveTones(RecordedWavPath(dir.Path())), c.clicks);
  }
}

// Ctrl+Z while clicks typed ahead play, and the continue a second later:
// the click sounding at the stop ends there at the latest, and the rest are
// clicks as before, not one tone held through the stop.
TEST(ClickE2e, CtrlZDuringClicksEndsTheToneSoundingAtTheStop) {
  constexpr std::chrono::milliseconds kStopped{1000};
  const std::string letters = "abcdef";
  const TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  PtyProgram::Options options = RecordingTo(WriteAlsaFileConfig(dir.Path()));
  options.jobControl = true;
  TypingTimer timer(options);
  PtyProgram& program = timer.Program();
  ASSERT_TRUE(timer.ShowsField(""));
  ASSERT_TRUE(program.Send(letters));
  // The third letter's click has begun, the output opened at the first.
  ASSERT_TRUE(timer.ShowsField("abc"));
  ASSERT_TRUE(program.Send("\x1a"));
  ASSERT_TRUE(program.WaitStopped(kTimeout));
  std::this_thread::sleep_for(kStopped);  // the user's pause, not a wait for the program
  program.Signal(SIGCONT);
  ASSERT_TRUE(timer.ShowsField(letters));
  ASSERT_TRUE(program.Send("\r"));
  ExpectNormalEnd(timer, letters, static_cast<int>(letters.size()));
  const std::vector<ToneSpan> tones = FindSquareWaveTones(RecordedWavPath(dir.Path()));
  // The click cut by the stop may be too short to find.
  EXPECT_GE(tones.size(), letters.size() - 1);
  EXPECT_LE(tones.size(), letters.size());
  for (size_t i = 0; i < tones.size(); ++i) {
    EXPECT_NEAR(tones[i].hz, kClickHz, kClickHz * 0.01) << "tone " << i << ": " << tones[i];
    EXPECT_LE(tones[i].frames, kClickFrames) << "tone " << i << ": " << tones[i];
  }
}

TEST(ClickE2e, WithoutASoundCardNoMessageShowsOverTheScreen) {
  const TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  TypingTimer timer(RecordingTo(WriteAlsaMissingCardConfig(dir.Path())));
  ASSERT_TRUE(timer.ShowsField(""));
  ASSERT_TRUE(timer.Program().Send("abc\r"));
  // No message over the screen: the final screen is exactly the expected one.
  ExpectNormalEnd(timer, "abc", 3);
}

}  // namespace
