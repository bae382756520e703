// Prints the benchmark figures of typing_timer and effects_demo, beside their
// targets, from one run. Every program runs in a pseudo-terminal made here,
// so nothing is read from standard input. Exits 0 unless a part could not run.
//   report [WORD...]   only the sections whose name holds one of the words

#include <algorithm>
#include <exception>
#include <iostream>
#include <span>
#include <string_view>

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
    {"Clicks typed ahead on a busy machine", ReportClicksUnderLoad},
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

bool Wanted(const Section& section, std::span<char*> words) {
  if (words.empty()) return true;
  const std::string_view name = section.name;
  return std::ranges::any_of(words, [name](const char* word) { return name.find(word) != name.npos; });
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char*> words(argv + 1, static_cast<std::size_t>(argc - 1));
  bool allRan = true;
  for (const Section& section : kSections) {
    if (Wanted(section, words)) allRan = RunSection(section) && allRan;
  }
  std::cout << std::endl;
  return allRan ? 0 : 1;
}
