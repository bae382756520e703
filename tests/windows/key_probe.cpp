// A console program for the Windows console suite: logs the codes of each
// key it reads (tests/support/key_log.h) into the file it is given.

#include <fstream>

#include "console/windows/run_on_windows_console.h"
#include "tests/support/key_log.h"

namespace {

std::ofstream* keyLog = nullptr;

void LogKeys() { key_log::LogKeys(*keyLog); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  // Line ends as key_check reads them.
  std::ofstream out(argv[1], std::ios::binary);
  keyLog = &out;
  return console::RunOnWindowsConsole(LogKeys);
}
