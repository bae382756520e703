// Measures the console's Pause on the Windows console: 200 pauses of 10 ms,
// run by the Windows console device like any program's flow; writes how late
// each one returned, in nanoseconds, one a line, to the file named by its
// argument.

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "console/console.h"
#include "console/windows/run_on_windows_console.h"

namespace {

constexpr int kPauses = 200;
constexpr console::Word kPauseMs = 10;

std::array<std::chrono::nanoseconds, kPauses> overshoots{};

void PauseRepeatedly() {
  using Clock = std::chrono::steady_clock;
  for (auto& overshoot : overshoots) {
    const Clock::time_point start = Clock::now();
    console::Pause(kPauseMs);
    overshoot = Clock::now() - start - std::chrono::milliseconds(kPauseMs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pause_probe OUTPUT_FILE\n");
    return 2;
  }
  const int exitCode = console::RunOnWindowsConsole(PauseRepeatedly);
  std::ofstream out(argv[1], std::ios::binary);
  for (const auto overshoot : overshoots) out << overshoot.count() << "\n";
  return out ? exitCode : 1;
}
