// The key probes' main flow (tests/terminals/, tests/windows/): reads keys
// with ReadKeyCode, as the programs do, and logs the codes of each key on a
// line of its own. The suites send Ctrl+\ after every key to end its line,
// and Ctrl+D to finish.

#pragma once

#include <ostream>
#include <string>

#include "console/console.h"

namespace key_log {

inline constexpr console::Byte kEndOfKey = 28;  // Ctrl+\ .
inline constexpr console::Byte kFinish = 4;     // Ctrl+D

inline void LogKeys(std::ostream& log) {
  log << "ready" << std::endl;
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
      log << codes << std::endl;
      codes.clear();
      continue;
    }
    codes += std::to_string(code) + " ";
  }
}

}  // namespace key_log
