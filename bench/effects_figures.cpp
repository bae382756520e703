// effects_demo beside its ncurses peer: bytes and write calls of the script
// from the first Enter to the final wait, against the lower bound of its
// frames; per frame of the slide and the rise; the script's wall time against
// its pauses; CPU share and peak memory of whole runs.

#include <algorithm>
#include <iostream>
#include <optional>

#include "bench/effects_script.h"
#include "bench/figures.h"
#include "bench/frame_cost.h"
#include "bench/logged_run.h"
#include "bench/sections.h"

namespace {

using std::chrono::milliseconds;

// The final prompt has the same words, so this text marks only the start of the script; its end is
// told by colour, through FinalPromptWhite.
constexpr std::string_view kFirstPrompt = "Nacisnij enter";
// Timing and resources are shown for each run, while the byte and frame figures come from the
// first one alone.
constexpr int kRuns = 3;
// PrintTargets spells this limit and the three below out as text in its target column, so a change
// here needs the same change there.
constexpr std::size_t kScriptBytesTarget = 3500;
constexpr double kLowerBoundRatioTarget = 1.5;
constexpr double kTimingTarget = 0.01;    // share of the pauses
constexpr double kCpuShareTarget = 0.01;  // share of the wall time

// What one run left behind. A run that never showed its first prompt keeps these defaults: not
// complete, no writes, no times.
struct EffectsRun {
  bool complete = false;  // both prompts seen, the program ended with 0
  std::vector<WriteRecord> beforeEnter;
  std::vector<WriteRecord> script;
  std::size_t bytesWritten = 0;        // all writes, start to end
  std::size_t bytesRead = 0;           // what reached the pty master
  std::optional<double> scriptWallMs;  // first Enter to the white final prompt written
  double wholeWallMs = 0;
  double cpuMs = 0;
  std::optional<long> peakKib;
};

// Plays the program through once on a pty, pressing Enter at both prompts, and then cuts its write
// log at the moments the two keys were sent.
EffectsRun RunEffects(const std::string& path) {
  EffectsRun run;
  LoggedRun logged(path);
  PtyProgram& program = logged.Program();
  if (!program.WaitForText(kFirstPrompt, milliseconds(5000))) return run;
  // Output trailing the prompt has to be out before the key's time is taken, or it would be
  // counted as part of the script.
  ReadOutputFor(program, milliseconds(100));

  // The time is taken before the key is sent, so a write that answers the key cannot carry an
  // earlier time and slip into beforeEnter.
  const Clock::time_point enterSent = Clock::now();
  program.Send("\r");
  // Waiting for the words alone would stop too soon, since the prompt is faded in and the script
  // goes on until it is white.
  const bool whiteSeen = program.WaitFor(FinalPromptWhite, milliseconds(15000));
  // Writes that follow the white prompt, such as a colour reset, still land before finalEnterSent
  // and count for the script.
  ReadOutputFor(program, milliseconds(200));
  // Has to come before the last Enter: once the process has ended, its VmHWM can no longer be
  // read.
  run.peakKib = PeakMemoryKib(program.Pid());

  const Clock::time_point finalEnterSent = Clock::now();
  program.Send("\r");
  const std::optional<int> exitCode = program.WaitExit(milliseconds(5000));
  const Clock::time_point ended = Clock::now();

  const std::vector<WriteRecord> writes = logged.Writes();
  run.beforeEnter = WritesBetween(writes, Clock::time_point::min(), enterSent);
  // What the program writes after the final Enter, while leaving, is kept out here but is part of
  // bytesWritten.
  run.script = WritesBetween(writes, enterSent, finalEnterSent);
  run.bytesWritten = TotalBytes(writes);
  run.bytesRead = program.Output().size();
  // The end point is the logged time of the write that turned the prompt white, found by replaying
  // the log. The 200 ms of reading above and any delay in noticing the colour therefore do not
  // lengthen it.
  if (const auto white = WhitePromptWritten(run.beforeEnter, run.script)) {
    run.scriptWallMs = Millis(*white - enterSent);
  }
  // This span includes the 100 ms and 200 ms reads above, so the CPU share is taken over them too.
  run.wholeWallMs = Millis(ended - logged.Started());
  run.cpuMs = Millis(program.CpuTime());
  // When the program does not exit in time exitCode is empty, which compares unequal to 0.
  run.complete = whiteSeen && exitCode == 0;
  return run;
}

struct Contender {
  std::string name;
  std::string path;
  std::vector<EffectsRun> runs;
  FrameBytes frames;

  // Needs at least one run; ReportEffectsDemo adds them before anything calls this.
  const EffectsRun& First() const { return runs.front(); }
  std::size_t ScriptBytes() const { return TotalBytes(First().script); }
  std::size_t ScriptWrites() const { return First().script.size(); }
  // Signed shares of the pauses, one for each run whose white prompt was seen. Runs without a time
  // are left out, so the result can be shorter than runs, which PrintTargets uses to tell that a
  // time is missing.
  std::vector<double> TimingErrors(double pausesMs) const {
    std::vector<double> errors;
    for (const EffectsRun& run : runs) {
      if (run.scriptWallMs) errors.push_back((*run.scriptWallMs - pausesMs) / pausesMs);
    }
    return errors;
  }
};

// Ratio(3000, 2000) gives "1.50x"; a divisor of 0 gives a dash.
std::string Ratio(double a, double b) { return b > 0 ? Fixed(a / b, 2) + "x" : "-"; }
std::string Percent(double share) { return Fixed(share * 100, 2) + " %"; }

void PrintDefinition() {
  std::cout << "\n";
  for (const std::string_view line : kLowerBoundDefinition) std::cout << "  " << line << "\n";
  std::cout << "  Frames: the screens the script shows at each wait (first Enter, every pause,\n"
               "  final wait), from its flow on the test device.\n";
}

void PrintBytes(const std::vector<Contender>& contenders, const ScriptFrames& frames) {
  const double bound = static_cast<double>(frames.TotalLowerBound());
  Table table(
      "Script from the first Enter to the final wait: bytes and write calls",
      {"program", "bytes", "write calls", "lower bound", "bytes / bound", "frames shown whole"});
  for (const Contender& c : contenders) {
    table.Add({c.name, Count(c.ScriptBytes()), Count(c.ScriptWrites()),
               Count(frames.TotalLowerBound()), Ratio(static_cast<double>(c.ScriptBytes()), bound),
               Count(c.frames.framesMatched) + " of " + Count(c.frames.framesChanged)});
  }
  // ReportEffectsDemo keeps effects_demo at index 0, so with two contenders left the second is the
  // peer.
  if (contenders.size() == 2) {
    const Contender& ours = contenders[0];
    const Contender& peer = contenders[1];
    table.Add(
        {"ours / peer",
         Ratio(static_cast<double>(ours.ScriptBytes()), static_cast<double>(peer.ScriptBytes())),
         Ratio(static_cast<double>(ours.ScriptWrites()), static_cast<double>(peer.ScriptWrites())),
         "", "", ""});
  }
  table.Note("frames shown whole: changing frames whose screen the emulator showed exactly after");
  table.Note("one of the program's writes (a frame drawn in parts still counts once it is whole).");
  for (const Contender& c : contenders) {
    // The same output counted at two places, in the write log and at the reading end of the pty;
    // the note appears only when the counts differ.
    if (c.First().bytesWritten != c.First().bytesRead)
      table.Note(c.name + ": " + Count(c.First().bytesWritten) + " bytes logged, " +
                 Count(c.First().bytesRead) + " read at the pty master");
    if (c.frames.unmatchedBytes > 0)
      table.Note(c.name + ": " + Count(c.frames.unmatchedBytes) +
                 " bytes after its last whole frame never showed a frame of the script");
    if (!c.frames.startMatched)
      table.Note(c.name + ": the screen at the first Enter was not the script's");
  }
  table.Print();
}

void PrintMovementFrames(const std::vector<Contender>& contenders, const ScriptFrames& frames) {
  std::vector<std::string> header = {"frame", "lower bound"};
  for (const Contender& c : contenders) {
    header.push_back(c.name + " bytes");
    header.push_back("writes");
  }
  Table table("Frames of the slide and the rise", header);
  // Screen 0 is what stands before the first Enter, so it has no change to cost and frames start
  // at 1.
  for (std::size_t k = 1; k < frames.screens.size(); ++k) {
    // If the run of 10 ms pauses starts at pauses[5], frame 9 belongs to pauses[7] and is named
    // "slide 2". Frames outside the two movements have no name and get no row.
    const std::string name = frames.MovementFrameName(k);
    if (name.empty()) continue;
    std::vector<std::string> row = {name, Count(frames.lowerBounds[k])};
    // Two cells for each contender, in the order the header was built. The frame vectors are as
    // long as frames.screens, so k fits them all.
    for (const Contender& c : contenders) {
      row.push_back(Count(c.frames.bytes[k]));
      row.push_back(std::to_string(c.frames.writes[k]));
    }
    table.Add(row);
  }
  table.Note("slide 45 also holds the right-aligned and the centred captions, rise 20 the first");
  table.Note("colour of the fade-in: both are drawn in the same stretch between two pauses.");
  table.Print();
}

void PrintTiming(const std::vector<Contender>& contenders, const ScriptFrames& frames) {
  const double pausesMs = static_cast<double>(frames.pausesBeforeWhitePrompt.count());
  Table table(
      "Wall time from the first Enter to the white final prompt written, against the "
      "pauses before it (" +
          Fixed(pausesMs, 0) + " ms)",
      {"program", "run", "wall ms", "over the pauses ms", "over %"});
  for (const Contender& c : contenders) {
    for (std::size_t r = 0; r < c.runs.size(); ++r) {
      const EffectsRun& run = c.runs[r];
      // A run without a time still gets its row, so the run numbers stay in step with those of the
      // resources table.
      if (!run.scriptWallMs) {
        table.Add({c.name, Count(r + 1), "not seen", "", ""});
        continue;
      }
      // With pauses of 2000 ms and a wall time of 2010 ms the row shows 10.00 and 0.50 %.
      table.Add({c.name, Count(r + 1), Fixed(*run.scriptWallMs, 2),
                 Fixed(*run.scriptWallMs - pausesMs, 2),
                 Percent((*run.scriptWallMs - pausesMs) / pausesMs)});
    }
  }
  table.Print();
}

void PrintResources(const std::vector<Contender>& contenders) {
  Table table("Whole runs, start to exit (CPU from wait4; peak memory VmHWM at the final wait)",
              {"program", "run", "wall ms", "CPU ms", "CPU % of wall", "peak memory KiB"});
  for (const Contender& c : contenders) {
    for (std::size_t r = 0; r < c.runs.size(); ++r) {
      const EffectsRun& run = c.runs[r];
      table.Add({c.name, Count(r + 1), Fixed(run.wholeWallMs, 1), Fixed(run.cpuMs, 2),
                 Percent(run.cpuMs / run.wholeWallMs),
                 run.peakKib ? std::to_string(*run.peakKib) : "-"});
    }
  }
  table.Print();
}

// The largest share over the runs: 12 ms of CPU in a run of 6000 ms is 0.002, printed as 0.20 %.
double WorstCpuShare(const Contender& c) {
  double worst = 0;
  for (const EffectsRun& run : c.runs) worst = std::max(worst, run.cpuMs / run.wholeWallMs);
  return worst;
}

void PrintTargets(const std::vector<Contender>& contenders, const ScriptFrames& frames) {
  const Contender& ours = contenders[0];
  // A lone contender is effects_demo, as the report stops when that one is dropped.
  const bool havePeer = contenders.size() == 2;
  const double bound = static_cast<double>(frames.TotalLowerBound());
  const double pausesMs = static_cast<double>(frames.pausesBeforeWhitePrompt.count());
  const std::vector<double> errors = ours.TimingErrors(pausesMs);
  // The 0 only fills the gap when no run was timed; the verdict is then "n/a", because errors is
  // shorter than runs.
  const double worstError = errors.empty() ? 0 : *std::max_element(errors.begin(), errors.end());
  const double boundRatio = static_cast<double>(ours.ScriptBytes()) / bound;

  Table table("effects_demo targets", {"figure", "measured", "target", ""});
  table.Add({"script bytes", Count(ours.ScriptBytes()), "<= 3500",
             Verdict(true, ours.ScriptBytes() <= kScriptBytesTarget)});
  // Both arguments of Verdict are worked out before the call, so the second needs its own havePeer
  // test to keep contenders[1] from being read when there is no peer.
  table.Add(
      {"script bytes, ours against the peer",
       havePeer ? Count(ours.ScriptBytes()) + " vs " + Count(contenders[1].ScriptBytes()) : "-",
       "ours <= peer",
       Verdict(havePeer, havePeer && ours.ScriptBytes() <= contenders[1].ScriptBytes())});
  table.Add({"script bytes / lower bound", Fixed(boundRatio, 2), "<= 1.5",
             Verdict(bound > 0, boundRatio <= kLowerBoundRatioTarget)});
  // Two conditions: each changing frame was seen whole, and there were no more writes than such
  // frames. With 50 changing frames all shown but 53 writes, the target is missed.
  table.Add({"frames drawn in one write each",
             Count(ours.frames.framesMatched) + " of " + Count(ours.frames.framesChanged), "all",
             Verdict(true, ours.frames.framesMatched == ours.frames.framesChanged &&
                               ours.ScriptWrites() == ours.frames.framesChanged)});
  table.Add({"script wall time over its pauses (worst of " + Count(ours.runs.size()) + " runs)",
             errors.empty() ? "not seen" : Percent(worstError), "within 1 %",
             Verdict(errors.size() == ours.runs.size(), worstError <= kTimingTarget)});
  table.Add({"CPU share of a whole run (worst run)", Percent(WorstCpuShare(ours)), "< 1 %",
             Verdict(true, WorstCpuShare(ours) < kCpuShareTarget)});
  table.Print();
}

}  // namespace

bool ReportEffectsDemo() {
  const ScriptFrames frames = PlayScriptOnTestDevice();
  // A single screen holds no change, so there would be nothing to measure.
  if (frames.screens.size() < 2) return false;

  // effects_demo has to stay first: the tables and targets take index 0 as ours.
  std::vector<Contender> contenders = {{"effects_demo", Paths().effectsDemo, {}, {}},
                                       {"ncurses peer", Paths().ncursesPeer, {}, {}}};
  // The programs take turns, one run each per round, so a slow drift of the machine's load falls
  // on both.
  for (int r = 0; r < kRuns; ++r) {
    for (Contender& c : contenders) c.runs.push_back(RunEffects(c.path));
  }
  // The first run decides, since the byte figures rest on it. Without the peer the report goes on;
  // without effects_demo it fails below.
  std::erase_if(contenders, [](const Contender& c) {
    if (c.First().complete) return false;
    std::cout << "  " << c.name << " did not play the script through\n";
    return true;
  });
  if (contenders.empty() || contenders[0].name != "effects_demo") return false;
  // Has to be done before the printing, which indexes the per-frame vectors that are empty until
  // now.
  for (Contender& c : contenders) {
    c.frames = MatchWritesToFrames(c.First().beforeEnter, c.First().script, frames);
  }

  PrintDefinition();
  PrintBytes(contenders, frames);
  PrintMovementFrames(contenders, frames);
  PrintTiming(contenders, frames);
  PrintResources(contenders);
  PrintTargets(contenders, frames);
  return true;
}
