// The screens every suite expects, as JSON, for the browser tests.
//   expected_screens typing_timer field|break TEXT
//   expected_screens typing_timer final TEXT HOURS MINUTES SECONDS HUNDREDTHS
//   expected_screens effects_demo KEYS     (and the pauses of that run)
//   expected_screens glyphs
// TEXT is UTF-8 as typed; each character stands for its PC code.

#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp852.h"
#include "tests/support/case_text.h"
#include "tests/support/expected_screens.h"

namespace {

using console::Byte;

// Writes the text as a quoted JSON string. Quotes and backslashes get a backslash, and bytes below
// 0x20 become a four-digit escape, so a newline ends in 000a. Bytes from 0x80 up pass unchanged,
// which gives valid JSON only when the text is UTF-8.
void AppendJsonString(std::string_view text, std::ostream& out) {
  out << '"';
  for (const char c : text) {
    // Taken as unsigned, since with a signed char the bytes of a UTF-8 sequence would be negative
    // and count as below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out << '\\' << c;
    } else if (byte < 0x20) {
      // An escape takes six characters and the terminating null.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out << escaped;
    } else {
      out << c;
    }
  }
  out << '"';
}

// Each cell as [glyph, foreground, background, blink], row by row.
void PrintScreen(const console::Screen& screen, std::ostream& out) {
  out << "{\"cursor\":{\"column\":" << int{screen.CursorColumn()}
      << ",\"row\":" << int{screen.CursorRow()} << "},\"rows\":[";
  for (int row = 1; row <= console::kRows; ++row) {
    out << (row > 1 ? ",[" : "[");
    for (int column = 1; column <= console::kColumns; ++column) {
      const console::Cell& cell = screen.At(column, row);
      out << (column > 1 ? ",[" : "[");
      AppendJsonString(console::GlyphUtf8(cell.ch), out);
      // The attribute splits into bits 0-3, bits 4-6 and bit 7: 0x9E prints as 14,1,true.
      out << ',' << (cell.attribute & 0x0F) << ',' << ((cell.attribute >> 4) & 0x07) << ','
          << ((cell.attribute & 0x80) != 0 ? "true" : "false") << ']';
    }
    out << ']';
  }
  out << "]}";
}

int Usage() {
  std::cerr << "usage: expected_screens typing_timer field|break TEXT\n"
               "       expected_screens typing_timer final TEXT H M S HUNDREDTHS\n"
               "       expected_screens effects_demo KEYS\n"
               "       expected_screens glyphs\n";
  return 2;
}

// Here args starts at the mode, with the text second. The text is converted before the mode is
// looked at, and errors go to stderr with exit code 2, so stdout carries nothing but JSON.
int TypingTimer(const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage();
  const std::optional<std::string> field = case_text::PcCodes(args[1]);
  if (!field) {
    std::cerr << "not in code page 852: " << args[1] << "\n";
    return 2;
  }
  if (args[0] == "field") {
    PrintScreen(expected_screens::FieldScreen(*field), std::cout);
  } else if (args[0] == "break") {
    // The break and field screens depend on the text alone; the final one also needs the elapsed
    // time.
    PrintScreen(expected_screens::BreakScreen(*field), std::cout);
  } else if (args[0] == "final" && args.size() == 6) {
    // Six arguments are the mode, the text and four numbers, in the order hours, minutes, seconds,
    // hundredths.
    const expected_screens::Elapsed elapsed{std::stoi(args[2]), std::stoi(args[3]),
                                            std::stoi(args[4]), std::stoi(args[5])};
    PrintScreen(expected_screens::FinalScreen(*field, elapsed), std::cout);
  } else {
    return Usage();
  }
  std::cout << "\n";
  return 0;
}

// Takes the three screens, the exit code and the pauses from one script result, so they belong to
// the same run. The keys go in as given, without the code page conversion that TypingTimer does.
int EffectsDemo(const std::string& keys) {
  const expected_screens::Script screens = expected_screens::ScriptScreens(keys);
  std::cout << "{\"firstPrompt\":";
  PrintScreen(screens.firstPrompt, std::cout);
  std::cout << ",\"finalPrompt\":";
  PrintScreen(screens.finalPrompt, std::cout);
  std::cout << ",\"end\":";
  PrintScreen(screens.end, std::cout);
  // The pauses of the run, for the bench's wall time against them.
  std::cout << ",\"exitCode\":" << screens.exitCode
            << ",\"pausesMs\":" << screens.pauses.count() << "}\n";
  return 0;
}

// Prints an array of 256 numbers in which the index is the PC code and the value its glyph's code.
int Glyphs() {
  std::cout << "[";
  // The counter is an int because one of 8 bits would wrap from 255 to 0 and never reach 256.
  for (int code = 0; code < 256; ++code) {
    if (code > 0) std::cout << ',';
    // The cast makes the glyph print as a decimal number, not as a character.
    std::cout << static_cast<unsigned long>(console::GlyphOf(static_cast<Byte>(code)));
  }
  std::cout << "]\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Drops the program's name, so args[0] is the subcommand.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "typing_timer")
    return TypingTimer({args.begin() + 1, args.end()});
  if (args.size() == 2 && args[0] == "effects_demo") return EffectsDemo(args[1]);
  if (args.size() == 1 && args[0] == "glyphs") return Glyphs();
  return Usage();
}
