// Runs a program in an 80x25 pseudo-terminal, as an installed copy is run,
// and checks its first screen:
//   first_screen PROGRAM TEXT
// waits for TEXT on the screen, prints the screen, then ends the program with
// Ctrl+C and expects the break's exit code. Exit status 0 when all held.
#include <chrono>
#include <iostream>
#include <optional>
#include <string>

#include "console/console.h"
#include "tests/support/pty_driver.h"

namespace {

using Millis = std::chrono::milliseconds;
// Far above what a start takes on a loaded machine under sanitizers.
constexpr Millis kTimeout{20000};
using console::kBreakExitCode;

void PrintScreen(const VtermScreen& screen) {
  for (int row = 1; row <= screen.Rows(); ++row) std::cout << '|' << screen.RowText(row) << "|\n";
}

int Fail(const std::string& why, const PtyProgram& program) {
  std::cout << "first_screen: " << why << "; the screen:\n";
  PrintScreen(program.Screen());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: first_screen PROGRAM TEXT\n";
    return 2;
  }
  const std::string path = argv[1];
  const std::string text = argv[2];
  PtyProgram program(path, {});
  if (!program.WaitForText(text, kTimeout)) return Fail("\"" + text + "\" did not show", program);
  std::cout << path << " shows:\n";
  PrintScreen(program.Screen());
  if (!program.Send("\x03")) return Fail("Ctrl+C could not be typed", program);
  const std::optional<int> exitCode = program.WaitExit(kTimeout);
  if (!exitCode) return Fail("still running after Ctrl+C", program);
  if (*exitCode != kBreakExitCode) {
    return Fail("exit code " + std::to_string(*exitCode) + " after Ctrl+C", program);
  }
  return 0;
}
