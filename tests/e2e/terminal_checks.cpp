/*
 * Checks used after a program in a pseudo-terminal has been stopped or killed: they compare
 * terminal modes, probe the emulator, and poll /proc to learn when the program blocks in a write.
 * HeldInWrite has to succeed before ExpectEndedWhileHeld, which signals the program and itself
 * calls ModesAsBefore once it is gone.
 */
#include "tests/e2e/terminal_checks.h"

#include <signal.h>
#include <string.h>
#include <sys/syscall.h>

#include <fstream>
#include <thread>

namespace e2e_checks {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kHeldTimeout{20000};
constexpr std::chrono::milliseconds kPoll{5};

// The system call the program sits in (/proc/<pid>/syscall); -1 when it
// runs or none.
long CurrentSyscall(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  file >> number;  // "running" reads as nothing
  // A failed extraction stores 0 in number, itself a valid call number (read on x86-64), so the
  // stream's state decides.
  return file ? number : -1;
}

}  // namespace

std::string SignalName(int signal) {
  // Real-time signals come first because sigabbrev_np returns null for them, and appending null to
  // a string is undefined.
  if (signal >= SIGRTMIN && signal <= SIGRTMAX) return "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
  return std::string("SIG") + sigabbrev_np(signal);
}

::testing::AssertionResult ModesAsBefore(const PtyProgram& program) {
  const std::string differences = ModeDifferences(program.ModesBefore(), program.ModesNow());
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "terminal modes: " << differences;
}

::testing::AssertionResult AutoWrapOn(PtyProgram& program) {
  const int columns = program.Screen().Columns();
  // With 80 columns X lands in column 80, and Y wraps to row 2 or, without auto-wrap, replaces X.
  program.FeedScreen("\x1b[1;" + std::to_string(columns) + "HXY");
  if (program.Screen().CharAt(columns, 1) == U'X') return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "auto-wrap is still off";
}

::testing::AssertionResult HeldInWrite(PtyProgram& program) {
  const auto deadline = Clock::now() + kHeldTimeout;
  while (CurrentSyscall(program.Pid()) != SYS_write) {
    if (Clock::now() >= deadline) return ::testing::AssertionFailure() << "never held in write()";
    program.Drain();
    std::this_thread::sleep_for(kPoll);
  }
  return ::testing::AssertionSuccess();
}

void ExpectEndedWhileHeld(PtyProgram& program, int signal) {
  program.Signal(signal);
  const bool gone = program.WaitExit(kGone).has_value();
  // Checked before the output goes on again, which would free the write.
  EXPECT_TRUE(gone) << "still there a second after the signal";
  if (gone) {
    EXPECT_EQ(program.DeathSignal(), signal);
    EXPECT_TRUE(ModesAsBefore(program));
  }
  // Done on failure too, so a program still blocked can finish its write.
  program.ResumeOutput();
  program.Drain();
}

}  // namespace e2e_checks
