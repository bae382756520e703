#pragma once

// The programs' main on a Linux terminal or console.

namespace console {

// Runs a program's main flow on the terminal of standard input and output and
// returns its exit code. The terminal is put in raw mode while the program
// runs and given back on every way out.
int RunOnTerminal(void (*mainFlow)());

}  // namespace console
