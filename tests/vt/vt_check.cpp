// Judges one case of the Linux-console suite from what the guest dumped.
//
//   vt_check screen PROGRAM KEYS VCSA VCSU CURSOR EXIT
//     The VT's screen at the program's end (VCSA: /dev/vcsa1, attributes and
//     cursor place; VCSU: /dev/vcsu1, the Unicode glyphs; CURSOR: the VGA
//     cursor start, end and maximum scan line registers) and the exit code
//     EXIT, against the screens every suite expects after KEYS ("\r"
//     Enter, "\x03" Ctrl+C, letters as UTF-8).
//   vt_check tones WAV CLICKS
//     The emulated PC speaker's output after CLICKS clicks: tones at 40 Hz.
//     QEMU records only while the speaker sounds, so clicks whose waves
//     happen to join in phase are one tone: at least one, at most CLICKS.
//
// Prints what it checked and every difference; exits 0 when there is none.

#include <cmath>
#include <cstdint>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/case_text.h"
#include "tests/support/expected_screens.h"
#include "tests/support/vterm_screen.h"
#include "tests/support/wav_clicks.h"

namespace {

using case_text::ReadFile;
using case_text::Unescape;
using console::Byte;
using console::kColumns;
using console::kRows;

constexpr double kClickHz = 40;
constexpr double kHzTolerance = 0.5;
constexpr std::size_t kVcsaHeader = 4;  // rows, columns, cursor column, cursor row

// The VGA shows the cursor when it is enabled (bit 5 of the start register
// clear) and its start line lies within the cell, at or above its end line.
bool VgaCursorShown(int start, int end, int maxScanLine) {
  const int first = start & 0x1F;
  return (start & 0x20) == 0 && first <= (end & 0x1F) && first <= (maxScanLine & 0x1F);
}

// PC attribute to SGR for the libvterm copy: 16 colours and blink.
std::string Sgr(Byte attribute) {
  static constexpr int kAnsi[] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC B-G-R to ANSI R-G-B
  const int foreground = (attribute & 0x08 ? 90 : 30) + kAnsi[attribute & 7];
  const int background = 40 + kAnsi[(attribute >> 4) & 7];
  return "\x1b[0;" + std::to_string(foreground) + ";" + std::to_string(background) +
         (attribute & 0x80 ? ";5m" : "m");
}

// The VT's screen drawn cell by cell into libvterm, so that the end-to-end
// tests' comparison judges it: every glyph, attribute and the cursor.
void CopyVtScreen(const std::string& vcsa, const std::string& vcsu, bool cursorShown,
                  VtermScreen& copy) {
  copy.Feed("\x1b[?7l");
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const std::size_t cell = static_cast<std::size_t>(row * kColumns + column);
      const auto attribute = static_cast<Byte>(vcsa[kVcsaHeader + 2 * cell + 1]);
      char32_t glyph = 0;
      for (int i = 3; i >= 0; --i) {
        glyph =
            (glyph << 8) | static_cast<unsigned char>(vcsu[4 * cell + static_cast<std::size_t>(i)]);
      }
      std::string bytes =
          "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
      bytes += Sgr(attribute);
      AppendUtf8(bytes, glyph == 0 ? U' ' : glyph);
      copy.Feed(bytes);
    }
  }
  const int cursorColumn = static_cast<unsigned char>(vcsa[2]) + 1;
  const int cursorRow = static_cast<unsigned char>(vcsa[3]) + 1;
  copy.Feed("\x1b[" + std::to_string(cursorRow) + ";" + std::to_string(cursorColumn) + "H");
  copy.Feed(cursorShown ? "\x1b[?25h" : "\x1b[?25l");
}

int CheckScreen(char** argv) {
  const std::string program = argv[2];
  const std::optional<std::string> keys = case_text::PcCodes(Unescape(argv[3]));
  if (!keys) {
    std::cout << "keys not in code page 852: " << argv[3] << "\n";
    return 1;
  }
  const std::string vcsa = ReadFile(argv[4]);
  const std::string vcsu = ReadFile(argv[5]);
  const auto cells = static_cast<std::size_t>(kColumns * kRows);
  if (vcsa.size() != kVcsaHeader + 2 * cells || vcsu.size() != 4 * cells) {
    std::cout << "the dumps are not of an 80x25 screen\n";
    return 1;
  }
  int start = 0, end = 0, maxScanLine = 0;
  std::istringstream(argv[6]) >> start >> end >> maxScanLine;
  const bool cursorShown = VgaCursorShown(start, end, maxScanLine);
  const int exitCode = std::stoi(argv[7]);
  VtermScreen shown(kColumns, kRows);
  CopyVtScreen(vcsa, vcsu, cursorShown, shown);
  std::cout << program << ": exit " << exitCode << ", cursor " << (cursorShown ? "shown" : "hidden")
            << " (CRTC 0x0A=" << start << " 0x0B=" << end << ")\n";
  for (int row = 1; row <= kRows; ++row) std::cout << "  |" << shown.RowText(row) << "\n";
  const std::optional<expected_screens::End> expected = expected_screens::EndAfterKeys(
      program, *keys,
      expected_screens::ParseResultRow(shown.RowText(expected_screens::kResultRow), kColumns));
  if (!expected) {
    std::cout << "no result line on row " << expected_screens::kResultRow << "\n";
    return 1;
  }
  const std::string differences = shown.DifferencesFrom(expected->screen);
  bool ok = differences.empty() && exitCode == expected->exitCode;
  if (!differences.empty()) std::cout << differences << "\n";
  if (exitCode != expected->exitCode) std::cout << "want exit " << expected->exitCode << "\n";
  return ok ? 0 : 1;
}

int CheckTones(char** argv) {
  const std::vector<ToneSpan> tones = FindSquareWaveTones(argv[2]);
  const auto clicks = static_cast<std::size_t>(std::stoi(argv[3]));
  bool ok = !tones.empty() && tones.size() <= clicks;
  std::cout << "speaker: " << tones.size() << " tones, want 1 to " << clicks << "\n";
  for (const ToneSpan& tone : tones) {
    const bool right = std::fabs(tone.hz - kClickHz) <= kHzTolerance;
    ok = ok && right;
    std::cout << (right ? "  ok    " : "  WRONG ") << tone << "\n";
  }
  return ok ? 0 : 1;
}

int Usage() {
  std::cerr << "usage: vt_check screen PROGRAM KEYS VCSA VCSU CURSOR EXIT\n"
               "       vt_check tones WAV CLICKS\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "screen" && argc == 8) return CheckScreen(argv);
  if (mode == "tones" && argc == 4) return CheckTones(argv);
  return Usage();
}
