// Pause on the real terminal device: how late 200 pauses of 10 ms return,
// measured inside pause_probe, which runs in a pseudo-terminal.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "bench/figures.h"
#include "bench/logged_run.h"
#include "bench/sections.h"

namespace {

constexpr double kOvershootP99TargetMs = 1.0;

std::vector<double> ReadOvershootsMs(const std::string& path) {
  std::vector<double> values;
  std::ifstream file(path);
  long long nanoseconds = 0;
  while (file >> nanoseconds) values.push_back(static_cast<double>(nanoseconds) / 1e6);
  return values;
}

}  // namespace

bool ReportPause() {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("bench_pauses_" + std::to_string(getpid())))
          .string();
  std::optional<int> exitCode;
  {
    PtyProgram::Options options;
    options.arguments = {path};
    PtyProgram probe(Paths().pauseProbe, options);
    exitCode = probe.WaitExit(std::chrono::milliseconds(20000));
  }
  const std::vector<double> overshoots = ReadOvershootsMs(path);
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
