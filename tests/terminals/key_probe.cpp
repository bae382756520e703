// A console program for the terminal suite: logs the codes of each key it
// reads (tests/support/key_log.h) into the file it is given.

#include <fstream>

#include "console/terminal/run_on_terminal.h"
#include "tests/support/key_log.h"

namespace {

std::ofstream* keyLog = nullptr;

void LogKeys() { key_log::LogKeys(*keyLog); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ofstream out(argv[1]);
  keyLog = &out;
  return console::RunOnTerminal(LogKeys);
}
