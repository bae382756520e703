// The speaker on every way out of a real program in a pseudo-terminal. A
// PC-speaker tone, once on, sounds until something switches it off, also
// after the process has gone: so every ending signal, a hang-up, a break, a
// crash, a normal end and a stop must leave it off, whenever they come
// during a click. The pcspkr node is a FIFO read here (through a preloaded
// shim); ALSA has no device. A crash inside a sound library, on the sound
// worker's thread, must give the terminal back as one on the main thread
// does (an ALSA plugin that faults on open).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "tests/e2e/terminal_checks.h"
#include "tests/e2e/typing_timer_run.h"
#include "tests/support/pty_driver.h"
#include "tests/support/wav_clicks.h"

namespace {

using Millis = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
using e2e_checks::AutoWrapOn;
using e2e_checks::ModesAsBefore;
using e2e_checks::SignalName;
using typing_timer_e2e::TypingTimer;

constexpr Millis kTimeout{20000};
constexpr int kClickHz = 40;
using console::kBreakExitCode;

// A preloaded library in a sanitized program comes before the sanitizer's
// runtime, which it would otherwise refuse.
std::vector<std::string> PreloadEnvironment(const std::string& library) {
  std::vector<std::string> environment = {"LD_PRELOAD=" + library};
  if (SANITIZED_BUILD) environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  return environment;
}

std::string Written(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  return path;
}

// The program's pcspkr node: what it writes there, the tone values in order.
class RecordedBeeper {
 public:
  RecordedBeeper() {
    mkfifo(NodePath().c_str(), 0600);
    // Open before the program, so its non-blocking open for writing succeeds.
    fd_ = open(NodePath().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~RecordedBeeper() { close(fd_); }
  RecordedBeeper(const RecordedBeeper&) = delete;
  RecordedBeeper& operator=(const RecordedBeeper&) = delete;

  PtyProgram::Options Options(PtyProgram::Options options = {}) const {
    options.environment = PreloadEnvironment(PCSPKR_NODE_SHIM_PATH);
    options.environment.push_back("PCSPKR_NODE=" + NodePath());
    options.environment.push_back("ALSA_CONFIG_PATH=" + WriteAlsaMissingCardConfig(folder_.Path()));
    return options;
  }

  // Reads the events written so far; waits up to `wait` for more first.
  const std::vector<int>& Values(Millis wait = Millis(0)) {
    pollfd fifo{fd_, POLLIN, 0};
    if (poll(&fifo, 1, static_cast<int>(wait.count())) > 0) {
      input_event event{};
      while (read(fd_, &event, sizeof event) == sizeof event) {
        if (event.type == EV_SND && event.code == SND_TONE) values_.push_back(event.value);
      }
    }
    return values_;
  }

  // Waits until a tone is switched on, reading the program's output meanwhile.
  bool WaitForToneOn(PtyProgram& program) {
    const Clock::time_point deadline = Clock::now() + kTimeout;
    while (Clock::now() < deadline) {
      program.Drain();
      const std::vector<int>& values = Values(Millis(5));
      if (!values.empty() && values.back() != 0) return true;
    }
    return false;
  }

  // The speaker was switched on for a click and is off now.
  ::testing::AssertionResult SwitchedOff() {
    const std::vector<int>& values = Values();
    if (values.empty() || values.front() != kClickHz || values.back() != 0) {
      ::testing::AssertionResult failure = ::testing::AssertionFailure();
      failure << "tone values written:";
      for (const int value : values) failure << " " << value;
      return failure;
    }
    return ::testing::AssertionSuccess();
  }

 private:
  std::string NodePath() const { return folder_.Path() + "/pcspkr"; }

  TempDir folder_;
  int fd_ = -1;
  std::vector<int> values_;
};

// Each way out, at several points of the 40 ms click that the first key
// starts: the speaker ends silent, and the program as the way out says.
TEST(SpeakerWaysOutE2e, EveryWayOutDuringAClickLeavesTheSpeakerOff) {
  struct WayOut {
    std::string name;
    std::string keys;                      // typed to start the click
    std::function<void(PtyProgram&)> act;  // nothing: the keys end the program
    std::optional<int> deathSignal;
    int exitCode;
  };
  const auto signal = [](int number) {
    return [number](PtyProgram& program) { program.Signal(number); };
  };
  const std::vector<WayOut> waysOut = {
      {"SIGTERM", "a", signal(SIGTERM), SIGTERM, 128 + SIGTERM},
      {"SIGHUP", "a", signal(SIGHUP), SIGHUP, 128 + SIGHUP},
      {"SIGQUIT", "a", signal(SIGQUIT), SIGQUIT, 128 + SIGQUIT},
      {"SIGUSR1", "a", signal(SIGUSR1), SIGUSR1, 128 + SIGUSR1},
      {"the window closed", "a", [](PtyProgram& program) { program.CloseTerminal(); }, SIGHUP,
       128 + SIGHUP},
      {"a crash (SIGSEGV)", "a", signal(SIGSEGV), SIGSEGV, 128 + SIGSEGV},
      {"a break (SIGINT)", "a", signal(SIGINT), std::nullopt, kBreakExitCode},
      {"Ctrl+C typed", "a", [](PtyProgram& program) { program.Send("\x03"); }, std::nullopt,
       kBreakExitCode},
      {"the normal end (Enter typed ahead)", "a\r", nullptr, std::nullopt, 0},
  };
  for (const WayOut& wayOut : waysOut) {
    for (const Millis delay : {Millis(0), Millis(10), Millis(20), Millis(30)}) {
      SCOPED_TRACE(wayOut.name + ", " + std::to_string(delay.count()) + " ms into the click");
      RecordedBeeper beeper;
      TypingTimer timer(beeper.Options());
      PtyProgram& program = timer.Program();
      ASSERT_TRUE(timer.ShowsField(""));
      ASSERT_TRUE(program.Send(wayOut.keys));
      ASSERT_TRUE(beeper.WaitForToneOn(program)) << "no tone switched on";
      std::this_thread::sleep_for(delay);
      if (wayOut.act) wayOut.act(program);
      ASSERT_EQ(program.WaitExit(kTimeout), wayOut.exitCode);
      EXPECT_EQ(program.DeathSignal(), wayOut.deathSignal);
      EXPECT_TRUE(beeper.SwitchedOff());
    }
  }
}

// Ctrl+Z during a click: the job stops with the speaker off, and the
// program goes on clicking after the continue.
TEST(SpeakerWaysOutE2e, AStopDuringAClickLeavesTheSpeakerOffUntilTheContinue) {
  for (const Millis delay : {Millis(0), Millis(10), Millis(20), Millis(30)}) {
    SCOPED_TRACE(std::to_string(delay.count()) + " ms into the click");
    RecordedBeeper beeper;
    TypingTimer timer(beeper.Options({.jobControl = true}));
    PtyProgram& program = timer.Program();
    ASSERT_TRUE(timer.ShowsField(""));
    ASSERT_TRUE(program.Send("a"));
    ASSERT_TRUE(beeper.WaitForToneOn(program));
    std::this_thread::sleep_for(delay);
    ASSERT_TRUE(program.Send("\x1a"));
    ASSERT_TRUE(program.WaitStopped(kTimeout));
    EXPECT_TRUE(beeper.SwitchedOff()) << "while stopped";
    program.Signal(SIGCONT);
    ASSERT_TRUE(program.Send("b"));
    ASSERT_TRUE(timer.ShowsField("ab"));
    ASSERT_TRUE(program.Send("\r"));
    ASSERT_TRUE(timer.EndedWith(0));
    EXPECT_TRUE(beeper.SwitchedOff()) << "at the end";
    const std::vector<int>& values = beeper.Values();
    EXPECT_GE(std::count(values.begin(), values.end(), kClickHz), 2)
        << "no click after the continue";
  }
}

// The first key's click makes the sound worker open ALSA, whose plugin
// faults there: the program dies by that fault's signal with the terminal
// given back, as for a crash on its main thread.
TEST(SpeakerWaysOutE2e, AFaultOnTheSoundWorkersThreadGivesTheTerminalBack) {
  struct Fault {
    const char* name;
    int signal;
  };
  const Fault faults[] = {{"segv", SIGSEGV}, {"bus", SIGBUS},   {"fpe", SIGFPE},
                          {"ill", SIGILL},   {"trap", SIGTRAP}, {"sys", SIGSYS}};
  for (const Fault& fault : faults) {
    SCOPED_TRACE(SignalName(fault.signal));
    const TempDir folder;
    const std::string config =
        Written(folder.Path() + "/asound.conf",
                std::string("pcm_type.faulting { lib \"") + FAULTING_PCM_PLUGIN_PATH + "\" }\n" +
                    "pcm.!default { type faulting fault \"" + fault.name + "\" }\n");
    TypingTimer timer({.environment = {"ALSA_CONFIG_PATH=" + config}});
    PtyProgram& program = timer.Program();
    ASSERT_TRUE(timer.ShowsField(""));
    ASSERT_TRUE(program.Send("a"));
    ASSERT_TRUE(program.WaitExit(kTimeout).has_value());
    EXPECT_EQ(program.DeathSignal(), fault.signal);
    EXPECT_TRUE(ModesAsBefore(program));
    EXPECT_TRUE(program.Screen().CursorVisible());
    EXPECT_TRUE(AutoWrapOn(program));
  }
}

}  // namespace
