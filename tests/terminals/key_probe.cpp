// A console program for the terminal suite: reads keys with ReadKeyCode, as
// the programs do, and logs the codes of each key on a line of its own. The
// suite sends Ctrl+\ after every key to end its line, and Ctrl+D to finish.

#include <fstream>
#include <string>

#include "console/console.h"
#include "console/terminal/run_on_terminal.h"

namespace {

constexpr console::Byte kEndOfKey = 28;  // Ctrl+\ .
constexpr console::Byte kFinish = 4;     // Ctrl+D

std::ofstream* keyLog = nullptr;

void LogKeys() {
  *keyLog << "ready" << std::endl;
  std::string codes;
  for (;;) {
    const console::Byte code = console::ReadKeyCode();
    // A key without a character code comes as 0 and then its scan code,
    // which is never taken for a separator.
    if (code == 0) {
      codes += "0 " + std::to_string(console::ReadKeyCode()) + " ";
      continue;
    }
    if (code == kFinish) break;
    if (code == kEndOfKey) {
      if (!codes.empty()) codes.pop_back();
      *keyLog << codes << std::endl;
      codes.clear();
      continue;
    }
    codes += std::to_string(code) + " ";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ofstream out(argv[1]);
  keyLog = &out;
  return console::RunOnTerminal(LogKeys);
}
