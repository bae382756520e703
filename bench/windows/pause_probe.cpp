// Measures the console's Pause on the Windows console: 200 pauses of 10 ms
// (or of the milliseconds given after the file),
// run by the Windows console device like any program's flow, each timed by
// the program's own clock from the call to its return. Writes how late each
// one returned, in nanoseconds, one a line, then "cpu NS", the processor
// time the process used over them, to the file named by its argument.

#include <windows.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "console/console.h"
#include "console/windows/run_on_windows_console.h"

namespace {

constexpr int kPauses = 200;
console::Word pauseMs = 10;

std::array<std::chrono::nanoseconds, kPauses> overshoots{};
std::chrono::nanoseconds cpu{};

std::chrono::nanoseconds ProcessCpu() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto ticks = [](FILETIME time) {
    return (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  return std::chrono::nanoseconds((ticks(kernel) + ticks(user)) * 100);
}

void PauseRepeatedly() {
  using Clock = std::chrono::steady_clock;
  // The first screen is drawn before the first pause: not timed.
  console::Pause(1);
  const std::chrono::nanoseconds cpuBefore = ProcessCpu();
  for (auto& overshoot : overshoots) {
    const Clock::time_point start = Clock::now();
    console::Pause(pauseMs);
    overshoot = Clock::now() - start - std::chrono::milliseconds(pauseMs);
  }
  cpu = ProcessCpu() - cpuBefore;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: pause_probe OUTPUT_FILE [PAUSE_MS]\n");
    return 2;
  }
  if (argc == 3) pauseMs = static_cast<console::Word>(std::stoul(argv[2]));
  const int exitCode = console::RunOnWindowsConsole(PauseRepeatedly);
  std::ofstream out(argv[1], std::ios::binary);
  for (const auto overshoot : overshoots) out << overshoot.count() << "\n";
  out << "cpu " << cpu.count() << "\n";
  return out ? exitCode : 1;
}
