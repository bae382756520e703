/*
 * Starts a program in a pseudo-terminal with the write interposer preloaded, and turns what that
 * logs into figures. The child's environment names the library and a fresh log file; the records
 * are read back from that file on demand, then cut by time and summed. Peak memory and CPU time
 * come from /proc instead, so they need only a pid.
 */
#include "bench/logged_run.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <thread>

namespace {

// mkstemp fills in the X's in place and creates the file, so two runs at once get different logs.
// Only the name is wanted, hence the close.
std::string NewLogPath() {
  std::string pattern = (std::filesystem::temp_directory_path() / "bench_writes_XXXXXX").string();
  const int fd = mkstemp(pattern.data());
  if (fd >= 0) close(fd);
  return pattern;
}

PtyProgram::Options LoggingOptions(const std::string& logPath, std::vector<std::string> arguments) {
  PtyProgram::Options options;
  options.environment = {"LD_PRELOAD=" + Paths().writeLogLibrary,
                         std::string(kWriteLogVariable) + "=" + logPath};
  options.arguments = std::move(arguments);
  return options;
}

}  // namespace

// Members initialise in the order the class declares them: the program needs the path, and the
// clock must be read before it starts.
LoggedRun::LoggedRun(const std::string& path, std::vector<std::string> arguments)
    : logPath_(NewLogPath()),
      started_(Clock::now()),
      program_(path, LoggingOptions(logPath_, std::move(arguments))) {}

LoggedRun::~LoggedRun() {
  std::error_code ignored;
  std::filesystem::remove(logPath_, ignored);
}

std::vector<WriteRecord> WritesBetween(const std::vector<WriteRecord>& writes,
                                       Clock::time_point from, Clock::time_point to) {
  std::vector<WriteRecord> between;
  std::copy_if(writes.begin(), writes.end(), std::back_inserter(between),
               [&](const WriteRecord& w) { return w.at > from && w.at < to; });
  return between;
}

std::size_t TotalBytes(const std::vector<WriteRecord>& writes) {
  return std::accumulate(
      writes.begin(), writes.end(), std::size_t{0},
      [](std::size_t sum, const WriteRecord& w) { return sum + w.bytes.size(); });
}

std::optional<long> PeakMemoryKib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The label is six characters, so "VmHWM:   5120 kB" leaves "   5120 kB" and gives 5120.
    if (!line.starts_with("VmHWM:")) continue;
    std::istringstream fields(line.substr(6));
    long kib = 0;
    if (fields >> kib) return kib;
  }
  return std::nullopt;
}

// The first field of schedstat is the time spent on a CPU, in nanoseconds.
std::optional<std::chrono::nanoseconds> CpuTimeSoFar(int pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  long long nanoseconds = 0;
  if (schedstat >> nanoseconds) return std::chrono::nanoseconds(nanoseconds);
  return std::nullopt;
}

void SleepFor(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

void ReadOutputFor(PtyProgram& program, std::chrono::milliseconds duration) {
  // WaitFor with a condition that never holds reads until the time is up.
  program.WaitFor([](const VtermScreen&) { return false; }, duration);
}

const BenchPaths& Paths() {
  // Filled by position: the order must follow the fields of BenchPaths, as six strings swapped
  // would still compile.
  static const BenchPaths paths{TYPING_TIMER_PATH, EFFECTS_DEMO_PATH, NCURSES_PEER_PATH,
                                PAUSE_PROBE_PATH, WRITE_LOG_LIBRARY_PATH, SLACK_PROBE_PATH};
  return paths;
}
