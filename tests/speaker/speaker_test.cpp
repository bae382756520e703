// The speaker over real libasound: its default PCM pointed at the file plugin
// over the null device, driven with real time as a program drives it, and
// the recording checked tone by tone. Each case runs in a child process,
// because libasound reads ALSA_CONFIG_PATH once and keeps what it read.

#include "console/sound/speaker.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/sound/speaker_back_ends.h"
#include "console/tones/square_wave.h"
#include "tests/speaker/underrun_shim.h"
#include "tests/support/wav_clicks.h"

namespace console {
namespace {

using Clock = Speaker::Clock;
using Millis = std::chrono::milliseconds;

enum ChildExit : int {
  kPlayed = 0,
  kWrongSoundingAfterStart = 10,
  kSoundingAfterStop,
  kAlsaOpenedOrNot,
  kCannotWrite,
  kNoUnderrunReported,
  kDied = -1,
};

// Runs `body` in a child process with ALSA_CONFIG_PATH = `config`, its stderr
// going to `stderrPath` and its stdin from /dev/null (never a virtual
// console, so never the console beeper). Returns the child's exit code.
int RunWithAlsaConfig(const std::string& config, const std::string& stderrPath,
                      const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    dup2(open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
    dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return kDied;
  return WEXITSTATUS(status);
}

std::string FileText(const std::string& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), {}};
}

enum class Wait { kPause, kKey };

struct Step {
  Word hz;
  Millis tone;
  bool stop = true;  // false: the next step's Start cuts this tone off
  Millis gap{0};
  // What the tone sounds through: a pause of its length, or a key wait that
  // ends after it (the speaker cannot know when).
  Wait wait = Wait::kPause;
};

// Plays `steps` on OpenSpeaker(STDIN_FILENO) in real time, as the terminal device drives
// it: starts and stops are given the times they were due, and a pause's end
// is told at its start, so each tone through a pause must last exactly its
// step's time however late this process wakes.
int Play(const std::vector<Step>& steps) {
  const std::unique_ptr<Speaker> speaker = OpenSpeaker(STDIN_FILENO);
  Clock::time_point due = Clock::now();
  for (const Step& step : steps) {
    speaker->Start(step.hz, due);
    // On as the program sees it, whether or not an output was found.
    if (speaker->Sounding() != (step.hz > kHighestSilentHz)) return kWrongSoundingAfterStart;
    due += step.tone;
    if (step.wait == Wait::kPause) {
      speaker->SoundThrough(due);
    } else {
      speaker->SoundOn();
    }
    std::this_thread::sleep_until(due);
    if (!step.stop) continue;
    speaker->Stop(due);
    if (speaker->Sounding()) return kSoundingAfterStop;
    due += step.gap;
    std::this_thread::sleep_until(due);
  }
  return kPlayed;  // the speaker plays out and closes the recording as it goes
}

struct ExpectedTone {
  Word hz;
  int milliseconds;
  // A tone fed as time goes may sound up to one lead longer.
  bool upToALeadLonger = false;
};

TEST(AlsaSpeaker, RecordsEachToneForTheTimeItWasOn) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<ExpectedTone> tones;
  } cases[] = {
      {"three 40 Hz clicks 150 ms apart",
       {{40, Millis(40), true, Millis(150)},
        {40, Millis(40), true, Millis(150)},
        {40, Millis(40), true, Millis(150)}},
       {{40, 40}, {40, 40}, {40, 40}}},
      {"clicks back to back, each whole",
       {{40, Millis(40)}, {40, Millis(40)}, {40, Millis(40)}},
       {{40, 40}, {40, 40}, {40, 40}}},
      {"a tone through a key wait lasts at least its time",
       {{40, Millis(60), true, {}, Wait::kKey}},
       {{40, 60, true}}},
      {"a long tone", {{40, Millis(300)}}, {{40, 300}}},
      {"Start while sounding ends the tone there and restarts high",
       {{40, Millis(20), false}, {40, Millis(40)}},
       {{40, 20}, {40, 40}}},
      {"18 Hz is not played", {{18, Millis(20)}, {40, Millis(40)}}, {{40, 40}}},
      {"1000 Hz", {{1000, Millis(30)}}, {{1000, 30}}},
      {"440 Hz, half-periods of 54.5 frames", {{440, Millis(50)}}, {{440, 50}}},
  };
  for (const auto& c : cases) {
    const TempDir temp;
    ASSERT_FALSE(temp.Path().empty());
    const std::string config = WriteAlsaFileConfig(temp.Path());
    const std::string errors = temp.Path() + "/stderr";
    const int exit = RunWithAlsaConfig(config, errors, [&] { return Play(c.steps); });
    ASSERT_EQ(exit, kPlayed) << c.name;
    EXPECT_EQ(FileText(errors), "") << c.name;

    const std::vector<ToneSpan> tones = FindSquareWaveTones(RecordedWavPath(temp.Path()));
    ASSERT_EQ(tones.size(), c.tones.size()) << c.name << ": " << testing::PrintToString(tones);
    for (std::size_t i = 0; i < tones.size(); ++i) {
      const auto frames = static_cast<Frames>(tones[i].frames);
      const Frames expected = FramesFor(Millis(c.tones[i].milliseconds));
      if (c.tones[i].upToALeadLonger) {
        EXPECT_GE(frames, expected) << c.name << ", tone " << i << ": " << tones[i];
        EXPECT_LE(frames, expected + FramesFor(kLeadTime) + FramesFor(Millis(10)))
            << c.name << ", tone " << i << ": " << tones[i];
      } else {
        EXPECT_EQ(frames, expected) << c.name << ", tone " << i << ": " << tones[i];
      }
      EXPECT_NEAR(tones[i].hz, c.tones[i].hz, c.tones[i].hz * 0.01) << c.name << ", tone " << i;
      EXPECT_TRUE(tones[i].startsHigh) << c.name << ", tone " << i;
    }
  }
}

// An underrun in the middle of a tone (a sound server that fell behind):
// the stream is recovered and the rest of the tone follows, none of it lost.
TEST(AlsaSpeaker, AnUnderrunMidToneLosesNothing) {
  const TempDir temp;
  const std::string config = WriteAlsaFileConfig(temp.Path());
  const std::string errors = temp.Path() + "/stderr";
  const int exit = RunWithAlsaConfig(config, errors, [] {
    underrun_shim::ReportOneUnderrunAfter(static_cast<long>(FramesFor(Millis(100))));
    const int played = Play({{40, Millis(300)}});
    return underrun_shim::UnderrunsReported() > 0 ? played : kNoUnderrunReported;
  });
  ASSERT_EQ(exit, kPlayed);
  const std::vector<ToneSpan> tones = FindSquareWaveTones(RecordedWavPath(temp.Path()));
  ASSERT_EQ(tones.size(), 1u) << testing::PrintToString(tones);
  EXPECT_EQ(static_cast<Frames>(tones[0].frames), FramesFor(Millis(300))) << tones[0];
}

// "first+frames" of each stretch of sound, for a failure's message.
std::string StretchesText(const std::vector<Stretch>& stretches) {
  std::string text;
  for (const Stretch& stretch : stretches) {
    text += std::to_string(stretch.first) + "+" + std::to_string(stretch.frames) + " ";
  }
  return text;
}

// A click typed ahead starts when the program reads the next key, a moment
// after the click before has ended: that one is still queued, and the new
// one follows it with no silence between.
TEST(AlsaSpeaker, AClickTypedAheadFollowsTheOneBeforeWithoutSilence) {
  const struct {
    const char* name;
    Millis keyRead;
  } cases[] = {
      {"the key read at once", Millis(0)},
      {"the key read 2 ms late, on a busy machine", Millis(2)},
  };
  for (const auto& c : cases) {
    const TempDir temp;
    const std::string config = WriteAlsaFileConfig(temp.Path());
    const std::string errors = temp.Path() + "/stderr";
    const int exit = RunWithAlsaConfig(config, errors, [&] {
      return Play({{40, Millis(40), true, c.keyRead}, {40, Millis(40)}});
    });
    ASSERT_EQ(exit, kPlayed) << c.name;
    const std::vector<Stretch> stretches =
        SoundStretchesIn(WavSamples(RecordedWavPath(temp.Path())));
    ASSERT_EQ(stretches.size(), 1u) << c.name << ": " << StretchesText(stretches);
    EXPECT_EQ(static_cast<Frames>(stretches[0].frames), 2 * FramesFor(Millis(40))) << c.name;
  }
}

// The silence after the last tone sends its end out of a sound server that
// holds back up to a quantum (PipeWire's is 1,024 frames by default). A
// device still full when the program ends must not leave it short.
TEST(AlsaSpeaker, TheLastToneIsFollowedByItsWholeSilenceFromAFullDevice) {
  constexpr std::size_t kQuantum = 1024;
  const TempDir temp;
  const std::string config = WriteAlsaFileConfig(temp.Path());
  const std::string errors = temp.Path() + "/stderr";
  const int exit = RunWithAlsaConfig(config, errors, [] {
    underrun_shim::ReportFullAfterEachWrite();
    return Play({{40, Millis(40)}});
  });
  ASSERT_EQ(exit, kPlayed);
  const std::vector<std::int16_t> samples = WavSamples(RecordedWavPath(temp.Path()));
  const std::vector<Stretch> stretches = SoundStretchesIn(samples);
  ASSERT_EQ(stretches.size(), 1u) << StretchesText(stretches);
  EXPECT_EQ(static_cast<Frames>(stretches[0].frames), FramesFor(Millis(40)));
  const auto end = static_cast<std::size_t>(stretches[0].first + stretches[0].frames);
  EXPECT_GT(samples.size() - end, kQuantum) << "frames of silence after the tone";
}

TEST(AlsaSpeaker, WithoutADeviceStaysQuiet) {
  const struct {
    const char* name;
    std::string config;
    bool alsaOpens;
  } cases[] = {
      {"a sound card that does not exist", "pcm.!default { type hw card 7 device 0 }", false},
      {"no default PCM at all", "# nothing here", false},
      {"a recording that cannot be created",
       "pcm.!default { type file slave.pcm { type null } file \"/nonexistent/dir/out.wav\" "
       "format \"wav\" }",
       true},
  };
  for (const auto& c : cases) {
    const TempDir temp;
    const std::string config = temp.Path() + "/asound.conf";
    std::ofstream(config) << c.config << "\n";
    const std::string errors = temp.Path() + "/stderr";
    const int exit = RunWithAlsaConfig(config, errors, [&]() -> int {
      if ((OpenAlsaOutput() != nullptr) != c.alsaOpens) return kAlsaOpenedOrNot;
      return Play({{40, Millis(5), true, Millis(5)}, {40, Millis(5), false}, {1000, Millis(5)}});
    });
    EXPECT_EQ(exit, kPlayed) << c.name;
    EXPECT_EQ(FileText(errors), "") << c.name;
  }
}

// The capture above would see libasound's messages: here nobody silences them.
TEST(AlsaSpeaker, CapturedStderrShowsLibasoundMessagesWhenNotSilenced) {
  const TempDir temp;
  const std::string config = temp.Path() + "/asound.conf";
  std::ofstream(config) << "# no default PCM\n";
  const std::string errors = temp.Path() + "/stderr";
  const int exit = RunWithAlsaConfig(config, errors, [] {
    snd_pcm_t* pcm = nullptr;
    return snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0 ? 0 : 1;
  });
  EXPECT_EQ(exit, 0);
  EXPECT_NE(FileText(errors).find("ALSA lib"), std::string::npos) << FileText(errors);
}

}  // namespace
}  // namespace console
