// Checks on what a program left of the terminal, shared by the end-to-end
// tests of signals and faults.

#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/pty_driver.h"

namespace e2e_checks {

// An ending signal must have ended the program within this: ten times the
// figure the benchmark measures, for a sanitized build on a loaded machine.
inline constexpr std::chrono::milliseconds kGone{1000};

// "SIGTERM", "SIGRTMIN+3".
std::string SignalName(int signal);

// The terminal's modes are those from before the start.
::testing::AssertionResult ModesAsBefore(const PtyProgram& program);

// Auto-wrap is on again: a character written into the last column of row 1
// stays there (with auto-wrap off, the next one would overwrite it). Writes
// into the emulator: check it last.
::testing::AssertionResult AutoWrapOn(PtyProgram& program);

// Waits until the program is held in write(): its output is not taken.
::testing::AssertionResult HeldInWrite(PtyProgram& program);

// With the program held in a write, `signal` ends it, by that signal, with the
// modes given back; then the terminal takes output again.
void ExpectEndedWhileHeld(PtyProgram& program, int signal);

}  // namespace e2e_checks
