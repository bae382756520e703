#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "bench/write_log.h"
#include "tests/support/pty_driver.h"

using Clock = std::chrono::steady_clock;

// A program run in an 80x25 pseudo-terminal with libvterm behind it, its
// writes to standard output logged by the write interposer. The log lives in
// a temporary file that goes with the run.
class LoggedRun {
 public:
  LoggedRun(const std::string& path, std::vector<std::string> arguments = {});
  ~LoggedRun();
  LoggedRun(const LoggedRun&) = delete;
  LoggedRun& operator=(const LoggedRun&) = delete;

  PtyProgram& Program() { return program_; }
  // Just before the program was started.
  Clock::time_point Started() const { return started_; }
  // Every write so far.
  std::vector<WriteRecord> Writes() const { return ReadWriteLog(logPath_); }

 private:
  std::string logPath_;
  Clock::time_point started_;
  PtyProgram program_;
};

// The records written after `from` and before `to`.
std::vector<WriteRecord> WritesBetween(const std::vector<WriteRecord>& writes,
                                       Clock::time_point from, Clock::time_point to);
std::size_t TotalBytes(const std::vector<WriteRecord>& writes);

// What the kernel knows of a running process: peak resident memory (VmHWM)
// in KiB, and the CPU time it has used so far.
std::optional<long> PeakMemoryKib(int pid);
std::optional<std::chrono::nanoseconds> CpuTimeSoFar(int pid);

void SleepFor(std::chrono::milliseconds duration);
// Reads the program's output for `duration`, so it never blocks on a full pty.
void ReadOutputFor(PtyProgram& program, std::chrono::milliseconds duration);

// The interposer library and the programs measured.
struct BenchPaths {
  std::string typingTimer;
  std::string effectsDemo;
  std::string ncursesPeer;
  std::string pauseProbe;
  std::string writeLogLibrary;
  std::string slackProbe;
};
const BenchPaths& Paths();
