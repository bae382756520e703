// The click through a real sound server: typing_timer in a pseudo-terminal,
// its ALSA default device the pulse plugin talking to a private PulseAudio
// or PipeWire server, the server's null sink recorded from its monitor. Each run first plays a
// reference tone of known length with pacat, so a recording that would bend
// tone lengths shows up as a failure of the method, not of the program.
// Then the sound outputs that hang: the program must not wait for them.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "console/tones/square_wave.h"
#include "tests/e2e/typing_timer_run.h"
#include "tests/support/pty_driver.h"
#include "tests/support/server_recording.h"
#include "tests/support/sound_server.h"
#include "tests/support/wav_clicks.h"

namespace {

using namespace typing_timer_e2e;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kClickFrames = static_cast<int>(console::FramesFor(40ms));
constexpr int kOneMillisecond = static_cast<int>(console::FramesFor(1ms));
// Built with the sanitizers (see ClicksTypedAheadPlayBackToBackEachWhole).
constexpr bool kSanitizedBuild = SANITIZED_BUILD;
constexpr int kSlowBuildGap = static_cast<int>(console::FramesFor(5ms));
constexpr auto kBetweenKeys = 300ms;

PtyProgram::Options WithEnvironment(std::vector<std::string> environment) {
  return {.environment = std::move(environment)};
}

// Each case runs on each server.
class ServerClickE2e : public ::testing::TestWithParam<SoundServer::Kind> {};

TEST_P(ServerClickE2e, KeysApartGiveWholeClicksOf40Ms) {
  const SoundServer server(GetParam());
  if (!server.Ready()) GTEST_SKIP() << server.WhyNot();
  ServerRecording recording(server);
  ASSERT_TRUE(recording.Ready());
  TypingTimer timer(WithEnvironment(server.Environment()));
  ASSERT_TRUE(timer.ShowsField(""));
  const std::string field = "kota";
  for (std::size_t typed = 1; typed <= field.size(); ++typed) {
    ASSERT_TRUE(timer.Program().Send(field.substr(typed - 1, 1)));
    ASSERT_TRUE(timer.ShowsField(field.substr(0, typed)));
    std::this_thread::sleep_for(kBetweenKeys);
  }
  ASSERT_TRUE(timer.Program().Send("\r"));
  ExpectNormalEnd(timer, field, static_cast<int>(field.size()));

  std::vector<ToneSpan> tones;
  std::vector<Stretch> stretches;
  recording.Finish(tones, stretches);
  ASSERT_EQ(tones.size(), field.size()) << testing::PrintToString(tones);
  for (const ToneSpan& tone : tones) EXPECT_TRUE(IsAClick(tone));
  // Each click on its own: none runs into the next, none is split.
  EXPECT_EQ(stretches.size(), field.size());
}

TEST_P(ServerClickE2e, ClicksTypedAheadPlayBackToBackEachWhole) {
  const SoundServer server(GetParam());
  if (!server.Ready()) GTEST_SKIP() << server.WhyNot();
  ServerRecording recording(server);
  ASSERT_TRUE(recording.Ready());
  TypingTimer timer(WithEnvironment(server.Environment()));
  ASSERT_TRUE(timer.ShowsField(""));
  const std::string field = "abcdef";
  ASSERT_TRUE(timer.Program().Send(field + "\r"));
  ExpectNormalEnd(timer, field, static_cast<int>(field.size()));

  std::vector<ToneSpan> tones;
  std::vector<Stretch> stretches;
  recording.Finish(tones, stretches);
  ASSERT_EQ(tones.size(), field.size()) << testing::PrintToString(tones);
  for (const ToneSpan& tone : tones) EXPECT_TRUE(IsAClick(tone));
  // One stretch of sound, no gap inside, the length of all the clicks.
  const int allClicks = kClickFrames * static_cast<int>(field.size());
  if (!kSanitizedBuild) {
    ASSERT_EQ(stretches.size(), 1u) << StretchesText(stretches);
    EXPECT_NEAR(stretches.front().frames, allClicks, kOneMillisecond);
    return;
  }
  // A sanitized program runs several times slower: on a busy machine it may
  // reach the next key a little after the server has played the click before.
  // Each click is still whole, and the gaps stay short.
  int frames = 0;
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    frames += stretches[i].frames;
    if (i == 0) continue;
    const Stretch& before = stretches[i - 1];
    EXPECT_LE(stretches[i].first - (before.first + before.frames), kSlowBuildGap)
        << StretchesText(stretches);
  }
  EXPECT_NEAR(frames, allClicks, kOneMillisecond) << StretchesText(stretches);
}

// The ways a sound output can hang at its open, each with what the test
// environment points the program at.
struct HangingOutput {
  const char* name;
  std::vector<std::string> environment;
};

// A key's echo is on the screen within this of the key, while the sound
// output has hung for good.
constexpr auto kEchoLimit = 50ms;

void ExpectKeysUnheldBy(const HangingOutput& output) {
  SCOPED_TRACE(output.name);
  TypingTimer timer(WithEnvironment(output.environment));
  ASSERT_TRUE(timer.ShowsField(""));
  const std::string field = "abc";
  for (std::size_t typed = 1; typed <= field.size(); ++typed) {
    const Clock::time_point sent = Clock::now();
    ASSERT_TRUE(timer.Program().Send(field.substr(typed - 1, 1)));
    ASSERT_TRUE(timer.ShowsField(field.substr(0, typed)));
    EXPECT_LT(Clock::now() - sent, kEchoLimit) << "key " << typed;
    std::this_thread::sleep_for(kBetweenKeys);
  }
  const Clock::time_point enter = Clock::now();
  ASSERT_TRUE(timer.Program().Send("\r"));
  ASSERT_TRUE(timer.Program().WaitExit(1s).has_value()) << "still running 1 s after Enter";
  EXPECT_LT(Clock::now() - enter, 1s);
  // Every cell as expected: no message from the sound libraries over the screen.
  ExpectNormalEnd(timer, field, static_cast<int>(field.size()));
}

void ExpectSigtermActsAtOnce(const HangingOutput& output) {
  SCOPED_TRACE(output.name);
  TypingTimer timer(WithEnvironment(output.environment));
  ASSERT_TRUE(timer.ShowsField(""));
  ASSERT_TRUE(timer.Program().Send("a"));
  ASSERT_TRUE(timer.ShowsField("a"));
  std::this_thread::sleep_for(kBetweenKeys);
  timer.Program().Signal(SIGTERM);
  ASSERT_TRUE(timer.Program().WaitExit(1s).has_value()) << "SIGTERM not acted on within 1 s";
  EXPECT_EQ(timer.Program().DeathSignal(), SIGTERM);
}

TEST_P(ServerClickE2e, AStoppedServerCostsNoKey) {
  const SoundServer server(GetParam());
  if (!server.Ready()) GTEST_SKIP() << server.WhyNot();
  server.Freeze();
  const HangingOutput stopped{"a sound server stopped by SIGSTOP", server.Environment()};
  ExpectKeysUnheldBy(stopped);
  ExpectSigtermActsAtOnce(stopped);
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerClickE2e,
                         ::testing::Values(SoundServer::Kind::kPulseAudio,
                                           SoundServer::Kind::kPipeWire),
                         [](const auto& server) { return std::string(NameOf(server.param)); });

TEST(SoundOutputFaultsE2e, ASocketThatNeverAnswersCostsNoKey) {
  const SilentSocket socket;
  ASSERT_TRUE(socket.Ready());
  const HangingOutput silent{"a server socket that takes the connection and never answers",
                             socket.Environment()};
  ExpectKeysUnheldBy(silent);
  ExpectSigtermActsAtOnce(silent);
}

// The pulse plugin finds no server: the program runs silent, with nothing
// from libasound or libpulse over its screen.
TEST(SoundOutputFaultsE2e, NoServerRunningShowsNoMessage) {
  const TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  TypingTimer timer(WithEnvironment(EnvironmentWithoutServer(dir.Path())));
  ASSERT_TRUE(timer.ShowsField(""));
  ASSERT_TRUE(timer.Program().Send("abc\r"));
  ExpectNormalEnd(timer, "abc", 3);
}

}  // namespace
