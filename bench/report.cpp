// Prints the benchmark figures of typing_timer and effects_demo, beside their
// targets, from one run. Every program runs in a pseudo-terminal made here,
// so nothing is read from standard input. Exits 0 unless a part could not run.

#include <exception>
#include <iostream>

#include "bench/sections.h"

namespace {

struct Section {
  const char* name;
  bool (*report)();
};

constexpr Section kSections[] = {
    {"typing_timer", ReportTypingTimer},
    {"Pause", ReportPause},
    {"effects_demo and its ncurses peer", ReportEffectsDemo},
    {"The click per sound output", ReportSound},
    {"Signals and pastes", ReportFaults},
    {"Windows other than 80x25", ReportWindows},
};

bool RunSection(const Section& section) {
  std::cout << "\n=== " << section.name << " ===\n";
  try {
    if (section.report()) return true;
  } catch (const std::exception& error) {
    std::cout << "  failed: " << error.what() << "\n";
  }
  std::cout << "  (" << section.name << ": could not be measured)\n";
  return false;
}

}  // namespace

int main() {
  bool allRan = true;
  for (const Section& section : kSections) allRan = RunSection(section) && allRan;
  std::cout << std::endl;
  return allRan ? 0 : 1;
}
