// typing_timer: what one key's echo costs and how fast it comes, what a
// whole screen costs, how fast the first screen comes, and the CPU a waiting
// program uses.

#include <algorithm>
#include <optional>

#include "bench/figures.h"
#include "bench/frame_cost.h"
#include "bench/logged_run.h"
#include "bench/sections.h"
#include "console/protocol/renderer.h"
#include "console/test_device/test_device.h"
#include "tests/support/run_flow.h"
#include "typing_timer/typing_timer.h"

namespace {

using std::chrono::milliseconds;

constexpr std::string_view kPrompt = "Wpisz cos i wcisnij ENTER";
constexpr std::string_view kKeys = "abcdefghij";
// Key i is looked for at column 4 + i of row 4: 'a' at column 4 and 'j', the tenth key, at column
// 13. Both numbers must follow the place where typing_timer draws its field, or no echo is found.
constexpr int kFieldColumn = 4;
constexpr int kFieldRow = 4;
// The click after each key lasts 40 ms; the next key comes after it.
constexpr milliseconds kAfterKey{80};
constexpr milliseconds kIdleSample{1000};

// The byte target is inclusive and the two time targets are exclusive. The tables spell the
// targets out as text of their own, so a changed number must be changed there too.
constexpr std::size_t kEchoBytesTarget = 16;
constexpr double kEchoP99TargetMs = 1.0;
constexpr double kFirstPaintTargetMs = 5.0;
constexpr int kStarts = 10;

struct KeyEcho {
  Clock::time_point sent;
  // Stays empty when the key did not show up within the wait; such a key has no latency and prints
  // as "no echo".
  std::optional<Clock::time_point> seen;
};

struct TypingRun {
  Clock::time_point started;
  std::vector<WriteRecord> writes;
  std::vector<KeyEcho> keys;
  // Ends the last key's share of the writes and begins the repaint's, which resizedBack ends.
  Clock::time_point resized;
  Clock::time_point resizedBack;
  std::optional<Clock::time_point> promptSeen;
  std::optional<double> idleCpuShare;
};

// CPU time used divided by wall time while output is only read: 5 ms of CPU over 1000 ms gives
// 0.005, printed as 0.5 %. Empty when either CPU reading failed.
std::optional<double> IdleCpuShare(int pid, PtyProgram& program) {
  const auto cpuBefore = CpuTimeSoFar(pid);
  const Clock::time_point before = Clock::now();
  ReadOutputFor(program, kIdleSample);
  const auto cpuAfter = CpuTimeSoFar(pid);
  if (!cpuBefore || !cpuAfter) return std::nullopt;
  return Millis(*cpuAfter - *cpuBefore) / Millis(Clock::now() - before);
}

// Plays one whole session in a fixed order: prompt, idle sample, ten keys, resize and back, Enter.
// The time points taken on the way later cut the write log into the parts that belong to each
// step.
TypingRun RunTypingTimer() {
  TypingRun run;
  LoggedRun logged(Paths().typingTimer);
  PtyProgram& program = logged.Program();
  run.started = logged.Started();
  if (program.WaitForText(kPrompt, milliseconds(5000))) run.promptSeen = Clock::now();
  // Lets the output that trails the prompt run out, so that start-up work does not count as idle
  // CPU.
  ReadOutputFor(program, milliseconds(50));
  run.idleCpuShare = IdleCpuShare(program.Pid(), program);

  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const char key = kKeys[i];
    const int column = kFieldColumn + static_cast<int>(i);
    // The clock is read before the key is sent, so the latency includes the sending itself.
    KeyEcho echo{Clock::now(), std::nullopt};
    program.Send(std::string_view(&key, 1));
    // Checks the emulator's cell rather than the raw bytes, so it does not matter which sequences
    // the echo is wrapped in.
    if (program.WaitFor(
            [&](const VtermScreen& s) {
              return s.CharAt(column, kFieldRow) == static_cast<char32_t>(key);
            },
            milliseconds(2000)))
      echo.seen = Clock::now();
    run.keys.push_back(echo);
    // Writes that arrive during this pause still count for this key, because its share lasts until
    // the next key is sent.
    ReadOutputFor(program, kAfterKey);
  }

  // A resize makes the program repaint the whole grid.
  run.resized = Clock::now();
  program.Resize(console::kColumns + 1, console::kRows);
  ReadOutputFor(program, milliseconds(200));
  // Taken before the second resize, so that the repaint for the old size stays out of the measured
  // one.
  run.resizedBack = Clock::now();
  program.Resize(console::kColumns, console::kRows);
  ReadOutputFor(program, milliseconds(200));

  program.Send("\r");
  program.WaitExit(milliseconds(5000));
  // Read only after the wait for the program's end, when the log also holds the writes of the last
  // steps.
  run.writes = logged.Writes();
  return run;
}

// The first write after which the emulator shows the prompt.
std::optional<WriteRecord> FirstPaint(const std::vector<WriteRecord>& writes) {
  VtermScreen emulator(console::kColumns, console::kRows);
  for (const WriteRecord& w : writes) {
    // Writes add up in one emulator, so a prompt split over two writes is found at the second, and
    // only that second record is returned.
    emulator.Feed(w.bytes);
    if (emulator.RowText(1).find(kPrompt) != std::string::npos) return w;
  }
  return std::nullopt;
}

// Start to first paint over several starts: one start is at the mercy of
// whatever else the machine does at that moment.
std::vector<double> FirstPaintTimes() {
  std::vector<double> times;
  for (int start = 0; start < kStarts; ++start) {
    LoggedRun logged(Paths().typingTimer);
    PtyProgram& program = logged.Program();
    // A start without a prompt adds no time; the shorter list then tells PrintEcho that not every
    // start painted.
    if (!program.WaitForText(kPrompt, milliseconds(5000))) continue;
    program.Send("\r");
    program.WaitExit(milliseconds(5000));
    // Uses the time logged when the write returned, not when this process read the prompt, so
    // reading and emulation are left out.
    if (const std::optional<WriteRecord> paint = FirstPaint(logged.Writes())) {
      times.push_back(Millis(paint->at - logged.Started()));
    }
  }
  return times;
}

// The fewest bytes that paint all of `screen` on a terminal whose contents,
// colours and cursor place are unknown.
std::size_t WholeScreenLowerBound(const console::Screen& screen) {
  // Flipping the lowest bit changes every glyph, for example 0x41 to 0x40, so no cell can be
  // skipped as already right.
  console::Screen unlike = screen;
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      console::Cell cell = screen.At(column, row);
      cell.ch = static_cast<console::Byte>(cell.ch ^ 1);
      unlike.Put(column, row, cell);
    }
  }
  const console::Byte first = screen.At(1, 1).attribute;
  // Starts from colours that differ from the first cell's in both foreground and background (0x07
  // gives 0x70, 0x1F gives 0x68) and from the last column and row, so the bound has to include
  // setting both.
  TerminalPen pen{console::kColumns, console::kRows, static_cast<console::Byte>(first ^ 0x77),
                  screen.Cursor().visible};
  return FrameLowerBound(unlike, screen, pen);
}

// Every one of the 2000 cells changed, through the renderer alone.
struct RendererChange {
  std::size_t bytes;
  std::size_t lowerBound;
};

RendererChange RenderEveryCellChanged() {
  console::Screen before;
  console::Screen after;
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      // Small letters in 0x07 become capitals in 0x1F, so glyph and attribute differ in every cell
      // whatever the two formulas yield: cell (1, 1) goes from 'c' to 'B'.
      before.Put(column, row, {static_cast<console::Byte>('a' + (column + row) % 26), 0x07});
      after.Put(column, row, {static_cast<console::Byte>('A' + (column * row) % 26), 0x1F});
    }
  }
  console::Renderer renderer;
  std::string out;
  // Brings the renderer to the old screen; its bytes are thrown away so that only the change is
  // counted.
  renderer.Render(before, {}, out);
  out.clear();
  renderer.Render(after, {}, out);
  TerminalPen pen = PenShowing(before);
  return {out.size(), FrameLowerBound(before, after, pen)};
}

void PrintEcho(const TypingRun& run) {
  Table table(
      "Echo of one typed key (10 keys, one at a time; latency from the key's byte written "
      "at the pty master to its echo read there)",
      {"key", "bytes", "write calls", "latency ms", "echo written after ms"});
  std::vector<double> latencies;
  std::size_t worstBytes = 0;
  std::size_t worstWrites = 0;
  for (std::size_t i = 0; i < run.keys.size(); ++i) {
    // A key owns the writes from its own sending to the next key's; the last key has no successor,
    // so the resize ends its share.
    const Clock::time_point end = i + 1 < run.keys.size() ? run.keys[i + 1].sent : run.resized;
    const auto writes = WritesBetween(run.writes, run.keys[i].sent, end);
    worstBytes = std::max(worstBytes, TotalBytes(writes));
    worstWrites = std::max(worstWrites, writes.size());
    std::string latency = "no echo";
    if (run.keys[i].seen) {
      latencies.push_back(Millis(*run.keys[i].seen - run.keys[i].sent));
      latency = Fixed(latencies.back(), 3);
    }
    // Measures to the first write in the key's share, even if more follow.
    const std::string written =
        writes.empty() ? "-" : Fixed(Millis(writes.front().at - run.keys[i].sent), 3);
    table.Add({std::string(1, kKeys[i]), Count(TotalBytes(writes)), Count(writes.size()), latency,
               written});
  }
  table.Note("echo written after: from the key's byte written at the master to the program's");
  table.Note("write returning (write interposer). With 10 keys the p99 is the largest.");
  table.Print();

  const Spread spread = SpreadOf(latencies);
  // The p99 is worked out from the echoed keys alone, so one lost echo must count against it
  // separately.
  const bool allEchoed = latencies.size() == run.keys.size();
  Table summary("typing_timer figures", {"figure", "measured", "target", ""});
  summary.Add({"echo of one key: bytes (largest)", Count(worstBytes), "<= 16",
               Verdict(!run.keys.empty(), worstBytes <= kEchoBytesTarget)});
  summary.Add({"echo of one key: write calls (most)", Count(worstWrites), "1",
               Verdict(!run.keys.empty(), worstWrites == 1)});
  summary.Add({"echo latency median ms", Fixed(spread.median, 3), "", ""});
  summary.Add({"echo latency p99 ms", Fixed(spread.p99, 3), "< 1",
               Verdict(allEchoed, spread.p99 < kEchoP99TargetMs)});
  summary.Add({"echo latency max ms", Fixed(spread.max, 3), "", ""});

  // Runs the program ten more times, apart from the typed session.
  const std::vector<double> paints = FirstPaintTimes();
  const Spread paint = SpreadOf(paints);
  const bool painted = paints.size() == static_cast<std::size_t>(kStarts);
  summary.Add({"start to first painted screen ms (its write returned), median of " + Count(kStarts),
               Fixed(paint.median, 3), "< 5", Verdict(painted, paint.median < kFirstPaintTargetMs)});
  summary.Add({"start to first painted screen ms, slowest start", Fixed(paint.max, 3), "", ""});
  if (run.promptSeen) {
    summary.Add({"start to prompt read at the pty master ms",
                 Fixed(Millis(*run.promptSeen - run.started), 3), "", ""});
  }
  if (run.idleCpuShare) {
    // The share is compared as a fraction but printed as a percentage: 0.0004 prints as 0.040 and
    // is under the limit.
    summary.Add({"CPU while waiting for a key (1 s), % of wall time",
                 Fixed(*run.idleCpuShare * 100, 3), "~0 (< 0.1 %)",
                 Verdict(true, *run.idleCpuShare < 0.001)});
  }
  summary.Print();
}

// The screens typing_timer shows at its first key wait and with the field
// full, from its flow on the test device.
struct TypingScreens {
  console::Screen first;
  console::Screen fieldFull;
};

// All keys and the Enter are queued before the flow starts. The field is full on the last screen
// but one: of 12 screens, indexes 0 and 10 are taken. Fewer than two give blank default screens.
TypingScreens PlayOnTestDevice() {
  console::TestDevice device;
  device.Type(std::string(kKeys) + "\r");
  RunFlow(device, typing_timer::Run);
  const auto& screens = device.ShownScreens();
  if (screens.size() < 2) return {};
  return {screens.front(), screens[screens.size() - 2]};
}

void PrintFullScreen(const TypingRun& run) {
  const TypingScreens screens = PlayOnTestDevice();
  Table table("Full-screen change", {"case", "bytes", "write calls", "lower bound"});
  const std::optional<WriteRecord> paint = FirstPaint(run.writes);
  // FirstPaint returns a single record, so the number of write calls is 1 whenever there is a
  // paint.
  table.Add({"first paint of typing_timer (whole grid, terminal unknown)",
             paint ? Count(paint->bytes.size()) : "no paint", paint ? "1" : "-",
             Count(WholeScreenLowerBound(screens.first))});
  const auto repaint = WritesBetween(run.writes, run.resized, run.resizedBack);
  // The resize comes after all ten keys, so the bound is taken from the screen with the full
  // field.
  table.Add({"repaint after a resize to 81x25 (SIGWINCH)", Count(TotalBytes(repaint)),
             Count(repaint.size()), Count(WholeScreenLowerBound(screens.fieldFull))});
  const RendererChange change = RenderEveryCellChanged();
  table.Add({"renderer alone: all 2000 cells to a new glyph and colours", Count(change.bytes), "-",
             Count(change.lowerBound)});
  table.Note("Lower bounds as defined under effects_demo below; a whole paint starts with the");
  table.Note("terminal's contents, colours and cursor place unknown.");
  table.Print();
}

}  // namespace

bool ReportTypingTimer() {
  const TypingRun run = RunTypingTimer();
  // Without logged writes every figure would be empty, so it reports failure before printing a
  // table.
  if (run.writes.empty()) return false;
  PrintEcho(run);
  PrintFullScreen(run);
  return true;
}
