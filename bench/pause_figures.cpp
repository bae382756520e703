// Pause on the real terminal device: how late 200 pauses of 10 ms return,
// measured inside pause_probe, which runs in a pseudo-terminal; and
// effects_demo's script, timed from outside as the effects_demo section times
// it, with the timer slack the process inherits and with the 1 ns the
// terminal device sets.

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "bench/effects_script.h"
#include "bench/figures.h"
#include "bench/logged_run.h"
#include "bench/sections.h"

namespace {

using std::chrono::milliseconds;

constexpr double kOvershootP99TargetMs = 1.0;
constexpr int kSlackRuns = 5;  // of each slack, taken in turn
constexpr std::string_view kFirstPrompt = "Nacisnij enter";

// Reads one nanosecond count after another until the end or the first word that is no number;
// 250000 becomes 0.25 ms. A file that cannot be opened gives an empty list, which ReportOvershoot
// takes as a failed run.
std::vector<double> ReadOvershootsMs(const std::string& path) {
  std::vector<double> values;
  std::ifstream file(path);
  long long nanoseconds = 0;
  while (file >> nanoseconds) values.push_back(static_cast<double>(nanoseconds) / 1e6);
  return values;
}

bool ReportOvershoot() {
  // The process id in the name keeps two reports running at once from sharing a file.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("bench_pauses_" + std::to_string(getpid())))
          .string();
  std::optional<int> exitCode;
  {
    // The probe gets the path as its only argument and writes its figures there, not to the
    // terminal. The block ends the probe's life before the file is read.
    PtyProgram::Options options;
    options.arguments = {path};
    PtyProgram probe(Paths().pauseProbe, options);
    exitCode = probe.WaitExit(std::chrono::milliseconds(20000));
  }
  const std::vector<double> overshoots = ReadOvershootsMs(path);
  // Removed before the checks below, so that a failed run leaves no file behind either. An empty
  // exitCode also compares unequal to 0 and so counts as failure.
  std::filesystem::remove(path);
  if (exitCode != 0 || overshoots.empty()) return false;

  const Spread spread = SpreadOf(overshoots);
  Table table("Pause(10) overshoot over " + Count(overshoots.size()) +
                  " pauses on the terminal device (console::Pause in a pseudo-terminal)",
              {"figure", "ms", "target", ""});
  table.Add({"median", Fixed(spread.median, 3), "", ""});
  table.Add(
      {"p99", Fixed(spread.p99, 3), "< 1", Verdict(true, spread.p99 < kOvershootP99TargetMs)});
  table.Add({"max", Fixed(spread.max, 3), "", ""});
  table.Print();
  return true;
}

// The script through slack_probe with timer slack `slack`: the wall time from
// the first Enter to the white final prompt written, in ms.
std::optional<double> ScriptWallMs(const std::string& slack) {
  // The start is taken here as the key is sent, the end from the time stamp in the write log, so
  // the time this process needs to notice the prompt is not in the figure.
  LoggedRun logged(Paths().slackProbe, {slack});
  PtyProgram& program = logged.Program();
  if (!program.WaitForText(kFirstPrompt, milliseconds(5000))) return std::nullopt;
  ReadOutputFor(program, milliseconds(100));
  const Clock::time_point enterSent = Clock::now();
  program.Send("\r");
  if (!program.WaitFor(FinalPromptWhite, milliseconds(15000))) return std::nullopt;
  // Keeps reading a little past the white prompt, so that the second key press falls clearly after
  // the write looked for and can serve as the end of the window.
  ReadOutputFor(program, milliseconds(200));
  const Clock::time_point finalEnterSent = Clock::now();
  program.Send("\r");
  // The log is read only after a clean exit; a run that ended any other way gives no figure.
  if (program.WaitExit(milliseconds(5000)) != 0) return std::nullopt;
  const std::vector<WriteRecord> writes = logged.Writes();
  // The first Enter splits the log: what was written before it, from the start of time, and what
  // came between the two key presses.
  const auto white = WhitePromptWritten(WritesBetween(writes, Clock::time_point::min(), enterSent),
                                        WritesBetween(writes, enterSent, finalEnterSent));
  if (!white) return std::nullopt;
  return Millis(*white - enterSent);
}

double Median(std::vector<double> values) { return SpreadOf(std::move(values)).median; }

// The time beyond the script's own pauses: a wall time of 5030 ms over 5000 ms of pauses shows as
// 30.00.
std::string OverOrMissing(const std::optional<double>& wallMs, double pausesMs) {
  return wallMs ? Fixed(*wallMs - pausesMs, 2) : std::string("not seen");
}

bool ReportScriptBySlack() {
  // Playing the script on the test device gives the sum of its pauses up to the white prompt. That
  // sum is taken off each wall time and is the divisor of the percentages, so it must be above 0.
  const ScriptFrames frames = PlayScriptOnTestDevice();
  const double pausesMs = static_cast<double>(frames.pausesBeforeWhitePrompt.count());
  if (pausesMs <= 0) return false;
  // The slack of this process, in nanoseconds, which its children inherit; 50000 is shown as 50
  // us.
  const int inherited = prctl(PR_GET_TIMERSLACK);
  struct Slack {
    std::string argument;
    std::string name;
    // One entry for each run, empty where the run failed, so that row r of the table shows run r
    // of both slacks. overMs leaves the failed ones out and may be shorter.
    std::vector<std::optional<double>> wallMs;
    std::vector<double> overMs;  // of the runs seen through
  };
  Slack slacks[] = {
      {"inherited", "inherited (" + Fixed(inherited / 1000.0, 0) + " us) over ms", {}, {}},
      {"1", "1 ns over ms", {}, {}}};
  // Alternating the two slacks spreads a slow change in the machine's load over both, where five
  // runs of one and then five of the other would not.
  for (int run = 0; run < kSlackRuns; ++run) {
    for (Slack& slack : slacks) {
      const std::optional<double> wallMs = ScriptWallMs(slack.argument);
      slack.wallMs.push_back(wallMs);
      if (wallMs) slack.overMs.push_back(*wallMs - pausesMs);
    }
  }
  // Each column needs at least one run seen through, or there is no median to take.
  if (std::ranges::any_of(slacks, [](const Slack& s) { return s.overMs.empty(); })) return false;

  Table table("effects_demo's script, first Enter to the white final prompt written, over its " +
                  Fixed(pausesMs, 0) + " ms of pauses, by the process's timer slack",
              {"run", slacks[0].name, slacks[1].name});
  for (std::size_t r = 0; r < static_cast<std::size_t>(kSlackRuns); ++r) {
    table.Add({Count(r + 1), OverOrMissing(slacks[0].wallMs[r], pausesMs),
               OverOrMissing(slacks[1].wallMs[r], pausesMs)});
  }
  const double before = Median(slacks[0].overMs);
  const double after = Median(slacks[1].overMs);
  table.Add({"median", Fixed(before, 2), Fixed(after, 2)});
  table.Add({"median, % of the pauses", Fixed(before / pausesMs * 100, 2) + " %",
             Fixed(after / pausesMs * 100, 2) + " %"});
  table.Note("the terminal device sets 1 ns as it starts; the inherited runs set the slack the");
  table.Note("process started with back before the first wait. Runs of the two taken in turn.");
  // The pauses are the same in both medians and cancel out: 30 ms over against 12 ms over is 18 ms
  // sooner. A negative figure means the 1 ns runs took longer.
  table.Note("1 ns ends the script " + Fixed(before - after, 2) + " ms sooner (medians).");
  table.Print();
  return true;
}

}  // namespace

bool ReportPause() {
  // Both parts run before the results are joined; a call placed straight into the && would skip
  // the second once the first failed.
  const bool overshoot = ReportOvershoot();
  const bool script = ReportScriptBySlack();
  return overshoot && script;
}
