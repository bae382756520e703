// The click per sound output: its length over 20 clicks, how late its first
// sample comes after the key, and how late a key's echo comes while the
// sound output hangs. typing_timer runs in a pseudo-terminal and gets
// "a", Backspace, "a", ... 300 ms apart: 20 keys that each click. Then
// bursts of keys typed ahead through each sound server while the machine is
// busy: each click's length, and whether the burst plays back to back.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "bench/figures.h"
#include "bench/logged_run.h"
#include "bench/sections.h"
#include "console/tones/square_wave.h"
#include "tests/support/pty_driver.h"
#include "tests/support/sound_server.h"
#include "tests/support/wav_clicks.h"

namespace {

using namespace std::chrono_literals;

// An even number, so the typed letters and the Backspaces pair up and the field is empty again at
// the end.
constexpr int kClicks = 20;
// Counted from the echo and far longer than a 40 ms click, which leaves silence between clicks so
// that each can be found as a sound of its own.
constexpr auto kBetweenKeys = 300ms;
constexpr auto kEchoTimeout = 5s;
// The cell of the field's first letter. Each Backspace empties it again, so this one cell shows
// the echo of all 20 keys.
constexpr int kFieldColumn = 4;
constexpr int kFieldRow = 4;
constexpr double kClickTargetMs = 40;
constexpr double kClickToleranceMs = 1;
constexpr double kEchoTargetMs = 50;

struct KeyRun {
  // Holds one entry more than echoMs when the last key sent got no echo.
  std::vector<Clock::time_point> sent;
  std::vector<double> echoMs;  // the keys whose echo came
};

// Types the 20 clicking keys, each once the last one's echo is on the screen.
KeyRun TypeClickingKeys(const std::vector<std::string>& environment) {
  KeyRun run;
  PtyProgram program(Paths().typingTimer, {.environment = environment});
  if (!program.WaitForText("Wpisz", kEchoTimeout)) return run;
  for (int i = 0; i < kClicks; ++i) {
    const bool letter = i % 2 == 0;
    // Read before the key is sent, so the echo time includes handing it to the pseudo-terminal.
    const Clock::time_point sent = Clock::now();
    run.sent.push_back(sent);
    if (!program.Send(letter ? "a" : "\x7f")) break;
    // Letter and blank alternate, so the cell always has to change and the previous key's echo
    // cannot pass for this one's.
    const char32_t wanted = letter ? U'a' : U' ';
    if (!program.WaitFor(
            [&](const VtermScreen& screen) {
              return screen.CharAt(kFieldColumn, kFieldRow) == wanted;
            },
            kEchoTimeout)) {
      // A missing echo ends the typing. The list then stays short of 20, which AddEchoRow reports
      // as not measured.
      break;
    }
    run.echoMs.push_back(Millis(Clock::now() - sent));
    std::this_thread::sleep_for(kBetweenKeys);
  }
  program.Send("\r");
  program.WaitExit(kEchoTimeout);
  return run;
}

// For an even count the median is the upper of the two middle values: of 20 sorted values, index
// 10, the eleventh.
std::string MinMedianMax(std::vector<double> values, int decimals) {
  if (values.empty()) return "n/a";
  std::sort(values.begin(), values.end());
  return Fixed(values.front(), decimals) + " / " + Fixed(values[values.size() / 2], decimals) +
         " / " + Fixed(values.back(), decimals);
}

std::vector<double> LengthsMs(const std::vector<ToneSpan>& tones) {
  std::vector<double> lengths;
  for (const ToneSpan& tone : tones) lengths.push_back(tone.milliseconds);
  return lengths;
}

// True for an empty list, so callers must check the number of values as well.
bool AllWithin(const std::vector<double>& values, double target, double tolerance) {
  return std::all_of(values.begin(), values.end(),
                     [&](double value) { return std::abs(value - target) <= tolerance; });
}

struct OutputFigures {
  std::string output;
  std::vector<double> clickMs{};
  std::size_t clicksExpected = kClicks;
  std::vector<double> startLatencyMs{};
  std::optional<double> referenceMs{};
};

// Through the server: the monitor's recording gives each click's length and,
// on the recording's clock, when it started.
OutputFigures ThroughServer(const SoundServer& server, SoundServer::Kind kind) {
  OutputFigures figures{.output = std::string(NameOf(kind)) + ", ALSA pulse plugin"};
  // The recording has to run before anything plays, and the reference tone comes before the
  // typing, so the first sound found is the reference and the rest are clicks.
  MonitorRecording recording(server);
  if (!recording.Started(5s) || !PlayReferenceTone(server, 40)) return figures;
  const KeyRun keys = TypeClickingKeys(server.Environment());
  // Gives the last click time to reach the recording before it is closed.
  std::this_thread::sleep_for(300ms);
  recording.Finish();
  std::vector<Stretch> stretches = SoundStretches(recording.Path());
  std::vector<ToneSpan> tones = FindSquareWaveTonesInRaw(recording.Path(), console::kSampleRate);
  if (tones.empty() || stretches.empty()) return figures;
  figures.referenceMs = tones.front().milliseconds;
  // The reference leaves both lists, so that stretch i belongs to key i below. Dropping it from
  // only one would pair each key with the wrong sound.
  tones.erase(tones.begin());
  stretches.erase(stretches.begin());
  figures.clickMs = LengthsMs(tones);
  // Stops at the shorter list, since a key may have made no sound or typing may have ended early.
  for (std::size_t i = 0; i < stretches.size() && i < keys.sent.size(); ++i) {
    const auto arrived = recording.ArrivalOf(static_cast<std::size_t>(stretches[i].first));
    if (arrived) figures.startLatencyMs.push_back(Millis(*arrived - keys.sent[i]));
  }
  return figures;
}

// Through ALSA's file plugin: every written frame lands in the file, which
// keeps no time, so lengths only.
OutputFigures ThroughFilePlugin() {
  OutputFigures figures{.output = "ALSA file plugin over null"};
  const TempDir dir;
  if (dir.Path().empty()) return figures;
  // The configuration is handed over in the child's environment alone; the bench's own ALSA setup
  // stays as it is. With no reference tone and no times, the row shows "-" and "n/a" in those
  // columns.
  TypeClickingKeys({"ALSA_CONFIG_PATH=" + WriteAlsaFileConfig(dir.Path())});
  figures.clickMs = LengthsMs(FindSquareWaveTones(RecordedWavPath(dir.Path())));
  return figures;
}

void AddClickRow(Table& table, const OutputFigures& figures) {
  // Any number of clicks other than the 20 expected makes the row unmeasured, however good the
  // lengths found are.
  const bool measured = figures.clickMs.size() == figures.clicksExpected;
  table.Add({figures.output, Count(figures.clickMs.size()), MinMedianMax(figures.clickMs, 2),
             figures.referenceMs ? Fixed(*figures.referenceMs, 2) : "-",
             MinMedianMax(figures.startLatencyMs, 1),
             Verdict(measured, AllWithin(figures.clickMs, kClickTargetMs, kClickToleranceMs))});
}

struct EchoFigures {
  std::string output;
  KeyRun keys;
};

void AddEchoRow(Table& table, const EchoFigures& figures) {
  const bool measured = figures.keys.echoMs.size() == kClicks;
  // With no echoes max_element would return the end iterator, which must not be read. The 0 put in
  // its place cannot pass as a good result, as measured is false then.
  const double worst = figures.keys.echoMs.empty()
                           ? 0
                           : *std::max_element(figures.keys.echoMs.begin(),
                                               figures.keys.echoMs.end());
  table.Add({figures.output, Count(figures.keys.echoMs.size()),
             MinMedianMax(figures.keys.echoMs, 2), Verdict(measured, worst < kEchoTargetMs)});
}

// The cores this process may run on: all of them, or those it is pinned to.
int CoresToRunOn() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) {
    // sysconf may return -1, which the lower limit of 1 turns into a usable count.
    return static_cast<int>(std::max(sysconf(_SC_NPROCESSORS_ONLN), 1L));
  }
  return std::max(CPU_COUNT(&cores), 1);
}

// The load the bursts run under, at the bench's own priority: on each core
// the bench may run on a process that, like a compiler run after run, starts
// a child that takes 64 MiB, fills it three times and ends; and one writer of
// 64 MiB files, each ended with an fsync.
class BusyMachine {
 public:
  explicit BusyMachine(const std::string& dir) {
    const int cores = CoresToRunOn();
    for (int i = 0; i < cores; ++i) Spawn(ChurnMemory);
    // Capturing dir by reference holds because the child runs the work inside this very call, on
    // its own copy of the memory.
    Spawn([&dir] { WriteFiles(dir + "/load.bin"); });
  }
  ~BusyMachine() {
    // A negative id signals the whole group, which reaches the 64 MiB child of a churning process
    // as well as the process itself. All groups are killed before the first wait, so the load does
    // not linger on some cores while others are reaped.
    for (const pid_t group : groups_) kill(-group, SIGKILL);
    for (const pid_t group : groups_) waitpid(group, nullptr, 0);
  }
  BusyMachine(const BusyMachine&) = delete;
  BusyMachine& operator=(const BusyMachine&) = delete;
  static constexpr std::size_t kMegabytes = 64;

 private:
  template <typename Work>
  void Spawn(Work work) {
    // Runs the work in a child that leads a process group of its own. The destructor relies on
    // that group: without it, kill would find no group of that id and the load would go on.
    const pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);  // ended with all it started
      work();
      // _exit rather than exit, so that the child does not flush its copy of the bench's buffered
      // output a second time.
      _exit(0);
    }
    if (pid > 0) {
      // Set from both sides, because either process may run first after the fork. Whichever does,
      // the group exists before the destructor can signal it.
      setpgid(pid, pid);
      groups_.push_back(pid);
    }
  }

  [[noreturn]] static void ChurnMemory() {
    for (;;) {
      const pid_t child = fork();
      if (child == 0) {
        // 64 << 20 is 67,108,864 bytes. WriteFiles reaches the same size with 64 blocks of 1 MiB.
        const std::size_t size = kMegabytes << 20;
        auto* memory = static_cast<char*>(std::malloc(size));
        for (int pass = 0; memory != nullptr && pass < 3; ++pass)
          std::memset(memory, pass + 1, size);
        _exit(0);
      }
      // Waiting here keeps one child at a time per churning process, so memory in use stays near
      // 64 MiB for each core.
      if (child < 0 || waitpid(child, nullptr, 0) < 0) _exit(1);
    }
  }

  [[noreturn]] static void WriteFiles(const std::string& path) {
    const std::vector<char> block(1 << 20, 'x');
    for (;;) {
      // The same file is truncated and filled again each time round, so the disk space taken does
      // not grow.
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0) _exit(1);
      for (std::size_t i = 0; i < kMegabytes; ++i) {
        if (write(fd, block.data(), block.size()) < 0) _exit(1);
      }
      // Forces the data out to the disk; otherwise the writes could stay in the page cache.
      fsync(fd);
      close(fd);
    }
  }

  std::vector<pid_t> groups_;
};

constexpr int kBursts = 20;
constexpr char kTypedAhead[] = "abcdef";
// sizeof counts the closing null character too: 7 - 1 = 6 clicks. Enter is not counted as a click.
constexpr int kBurstClicks = sizeof kTypedAhead - 1;

// The defaults describe a run that failed: each early return in TypeAheadBurst hands back measured
// as false, and AddBurstRow then leaves the run out.
struct Burst {
  bool measured = false;  // the reference tone came out whole
  std::vector<double> clickMs{};
  bool backToBack = false;  // one stretch of sound, the length of all the clicks
};

// "abcdef" and Enter typed at once, recorded from the server's monitor after
// a reference tone.
Burst TypeAheadBurst(const SoundServer& server) {
  Burst burst;
  MonitorRecording recording(server);
  if (!recording.Started(5s) || !PlayReferenceTone(server, 40)) return burst;
  {
    // The inner block ends the program before the recording is closed; the clicks must have been
    // played by then, hence the pause that follows as well.
    PtyProgram program(Paths().typingTimer, {.environment = server.Environment()});
    if (!program.WaitForText("Wpisz", kEchoTimeout)) return burst;
    // One send for all seven keys, so that later keys are already waiting while the first click
    // plays.
    program.Send(std::string(kTypedAhead) + "\r");
    program.WaitExit(kEchoTimeout);
  }
  std::this_thread::sleep_for(300ms);
  recording.Finish();
  std::vector<ToneSpan> tones = FindSquareWaveTonesInRaw(recording.Path(), console::kSampleRate);
  std::vector<Stretch> stretches = SoundStretches(recording.Path());
  // The reference has to measure 39 to 41 ms. When the load has spoilt even that tone, the
  // recording says nothing about the clicks, and the run is dropped rather than counted against
  // them.
  if (tones.empty() || stretches.empty() ||
      std::abs(tones.front().milliseconds - kClickTargetMs) > kClickToleranceMs) {
    return burst;
  }
  burst.measured = true;
  tones.erase(tones.begin());
  stretches.erase(stretches.begin());
  burst.clickMs = LengthsMs(tones);
  // 40 ms x 6 clicks = 240 ms.
  const double allClicksMs = kClickTargetMs * kBurstClicks;
  const double stretchMs =
      stretches.empty() ? 0 : stretches.front().frames * 1000.0 / console::kSampleRate;
  // Both conditions are needed: a gap shows as a second stretch, and sound lost without a gap as a
  // single stretch that is too short. The 1 ms of tolerance is for the whole burst here, so 239 to
  // 241 ms pass.
  burst.backToBack =
      stretches.size() == 1 && std::abs(stretchMs - allClicksMs) <= kClickToleranceMs;
  return burst;
}

void AddBurstRow(Table& table, const std::string& output, const std::vector<Burst>& bursts) {
  std::vector<double> clickMs;
  std::size_t measured = 0;
  std::size_t whole = 0;
  std::size_t backToBack = 0;
  for (const Burst& burst : bursts) {
    if (!burst.measured) continue;
    ++measured;
    clickMs.insert(clickMs.end(), burst.clickMs.begin(), burst.clickMs.end());
    // The count comes first, since AllWithin accepts an empty list and would call a silent burst
    // whole.
    const bool allWhole = burst.clickMs.size() == kBurstClicks &&
                          AllWithin(burst.clickMs, kClickTargetMs, kClickToleranceMs);
    whole += allWhole ? 1 : 0;
    backToBack += allWhole && burst.backToBack ? 1 : 0;
  }
  // Only measured runs are judged, and all of them must be back to back: with 18 of 20 measured,
  // 17 good bursts fail and 18 pass. No measured run at all gives no verdict on the clicks.
  table.Add({output, Count(measured) + " / " + Count(bursts.size()), Count(clickMs.size()),
             MinMedianMax(clickMs, 2), Count(whole), Count(backToBack),
             Verdict(measured > 0, backToBack == measured)});
}

// The servers the bursts go through, with the row each gives.
struct BurstServer {
  SoundServer::Kind kind;
  SoundServer::Cycle cycle;
  const char* output;
};

// PipeWire is listed twice because the length of its cycle is part of the setup, not only the kind
// of server.
constexpr BurstServer kBurstServers[] = {
    {SoundServer::Kind::kPulseAudio, SoundServer::Cycle::kDefaultAtLeast,
     "PulseAudio, ALSA pulse plugin"},
    {SoundServer::Kind::kPipeWire, SoundServer::Cycle::kDefaultAtLeast,
     "PipeWire, ALSA pulse plugin"},
    {SoundServer::Kind::kPipeWire, SoundServer::Cycle::kProgramsOwn,
     "PipeWire at the program's own cycle"},
};

}  // namespace

// Bursts typed ahead through each server while the machine is busy.
bool ReportClicksUnderLoad() {
  Table bursts("Clicks typed ahead on a busy machine: \"abcdef\" and Enter at once, " +
                   std::to_string(kBursts) + " runs a server (target every click 40 ms +- 1 ms, " +
                   "each burst back to back: one stretch of 240 ms +- 1 ms)",
               {"output", "runs measured", "clicks", "length ms min/med/max", "bursts all whole",
                "bursts back to back", "verdict"});
  for (const BurstServer& setup : kBurstServers) {
    const SoundServer server(setup.kind, setup.cycle);
    const std::string name = NameOf(setup.kind);
    // A server that cannot start leaves a note with the reason in place of a row, and the other
    // setups still run.
    if (!server.Ready()) {
      bursts.Note(name + ": " + server.WhyNot());
      continue;
    }
    std::vector<Burst> runs;
    {
      // The load starts once the server is up and stops at the end of this block, so neither
      // starting the next server nor working out the row competes with it.
      const BusyMachine load(server.Dir());
      for (int i = 0; i < kBursts; ++i) runs.push_back(TypeAheadBurst(server));
    }
    AddBurstRow(bursts, setup.output, runs);
  }
  bursts.Note("The load, at the same priority: on each of the " + std::to_string(CoresToRunOn()) +
              " cores the bench may run on");
  bursts.Note("a process that again and again starts a child that takes 64 MiB, fills it");
  bursts.Note("three times and ends (as a compiler does), and one writer of 64 MiB files,");
  bursts.Note("each ended with an fsync. A run counts as measured when pacat's 40 ms");
  bursts.Note("reference tone before it came out whole. PipeWire's graph runs cycles of");
  bursts.Note("21.3 ms at the least in the tests; at the program's own cycle it runs the one");
  bursts.Note("typing_timer's stream asks for, as on a desktop where nothing else plays (the");
  bursts.Note("recorder and the reference player then ask 100 ms, so they never set it).");
  bursts.Print();
  return true;
}

bool ReportSound() {
  Table clicks("Clicks, 20 keys 300 ms apart (target 40 ms +- 1 ms each)",
               {"output", "clicks", "length ms min/med/max", "pacat 40 ms ref",
                "key to first sample ms min/med/max", "verdict"});
  Table echoes("Echo of a key while the sound output hangs (target < 50 ms)",
               {"output", "echoes", "echo ms min/med/max", "verdict"});
  // Each server fills rows in both tables, so the two are built side by side and printed only at
  // the end.
  for (const SoundServer::Kind kind : {SoundServer::Kind::kPulseAudio, SoundServer::Kind::kPipeWire}) {
    const SoundServer server(kind);
    const std::string name = NameOf(kind);
    if (!server.Ready()) {
      clicks.Note(name + ": " + server.WhyNot());
      continue;
    }
    AddClickRow(clicks, ThroughServer(server, kind));
    AddEchoRow(echoes, {name + " running (for comparison)", TypeClickingKeys(server.Environment())});
    // Must come after the recorded clicks and the comparison row, which need a server that
    // answers. The row after it uses the same environment, so only the stopped server differs.
    server.Freeze();
    AddEchoRow(echoes, {name + " stopped by SIGSTOP", TypeClickingKeys(server.Environment())});
  }
  const SilentSocket socket;
  if (socket.Ready()) {
    AddEchoRow(echoes, {"a server socket that never answers", TypeClickingKeys(socket.Environment())});
  }
  // Needs no sound server, so this row is there even when neither of the two could start.
  AddClickRow(clicks, ThroughFilePlugin());
  clicks.Note("key to first sample: until parec handed the click's first sample over (its");
  clicks.Note("latency asked: 5 ms; the test PipeWire's graph runs cycles of 21.3 ms at the");
  clicks.Note("least, whose sound comes in those steps), so an upper bound. The file plugin");
  clicks.Note("keeps no time.");
  clicks.Print();
  echoes.Print();
  return true;
}
