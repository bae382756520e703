#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// The log that the write interposer keeps of a program's writes to standard
// output: one record a write() or writev() call.

// Names the log file in the environment of the program run.
inline constexpr char kWriteLogVariable[] = "BENCH_WRITE_LOG";

// Precedes the bytes of each record in the file.
struct WriteLogHeader {
  std::int64_t monotonicNs;  // CLOCK_MONOTONIC when the call returned
  std::uint64_t length;      // bytes written by the call
};

struct WriteRecord {
  std::chrono::steady_clock::time_point at;  // steady_clock is CLOCK_MONOTONIC on Linux
  std::string bytes;
};

// The records in the file, in order; empty when there is none.
std::vector<WriteRecord> ReadWriteLog(const std::string& path);
