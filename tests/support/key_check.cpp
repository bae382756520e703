// The key table of the real-host suites (keys.tsv): what a host presses, and
// the judgement of what the key probe read.
//
//   key_check press TABLE HOST VARIANT
//     The keys to press on HOST, one a line, as its key sender names them:
//     the end-of-key key Ctrl+Backslash first, each key of HOST's column
//     followed by it (and by the key that undoes the key where VARIANT
//     keeps it so), Ctrl+D last.
//   key_check check TABLE HOST VARIANT PROBE [SENT]
//     The codes the key probe read (PROBE: "ready", then a line each
//     end-of-key key ends) and, where the host records them, the bytes it
//     sent (SENT, a key after each end-of-key byte) against TABLE.
// VARIANT: one of HOST's variants (a terminal's name), or "-" for none.
//
// Prints every key with what it checked; exits 0 when all were as expected.

#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/case_text.h"

namespace {

using case_text::ReadFile;

constexpr std::string_view kEndOfKey = "ctrl+backslash";
constexpr std::string_view kFinish = "ctrl+d";
constexpr char kEndOfKeyByte = '\x1c';
constexpr std::string_view kNotPressed = "-";
constexpr std::string_view kKept = "kept";
constexpr std::string_view kCodesColumn = "codes";

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.push_back("");
  return parts;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// One key as one host presses it: its name there, and what each variant
// gives instead of the table's codes.
struct HostKey {
  std::string name;
  std::vector<std::pair<std::string, std::string>> otherwise;  // variant, codes
};

std::optional<HostKey> ParseHostKey(const std::string& field) {
  const std::vector<std::string> parts = Split(field, ',');
  if (parts.empty() || Trimmed(parts[0]) == kNotPressed) return std::nullopt;
  HostKey key{std::string(Trimmed(parts[0])), {}};
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string_view part = Trimmed(parts[i]);
    const std::size_t equals = part.find('=');
    if (equals == std::string_view::npos) continue;
    key.otherwise.emplace_back(part.substr(0, equals), part.substr(equals + 1));
  }
  return key;
}

// A key HOST presses, and what VARIANT must read for it.
struct Press {
  std::string name;
  std::string want;
  bool kept = false;
  std::string undoneBy;  // pressed after a kept key whose use it undoes
};

// The rows of TABLE that HOST presses, in order; or what is wrong with it.
struct Presses {
  std::vector<Press> presses;
  std::string error;
};

Presses ReadPresses(const std::string& path, const std::string& host, const std::string& variant) {
  Presses table;
  std::vector<Press>& presses = table.presses;
  std::istringstream in(ReadFile(path));
  std::vector<std::string> header;
  std::optional<std::size_t> codesColumn, hostColumn;
  int lineNumber = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = Split(line, '\t');
    if (header.empty()) {
      header = fields;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i] == kCodesColumn) codesColumn = i;
        if (fields[i] == host) hostColumn = i;
      }
      if (!codesColumn || !hostColumn) return {{}, path + ": no column " + host + " or codes"};
      continue;
    }
    if (fields.size() != header.size()) {
      return {{}, path + ":" + std::to_string(lineNumber) + ": " + std::to_string(fields.size()) +
                      " fields, the header has " + std::to_string(header.size())};
    }
    const std::optional<HostKey> key = ParseHostKey(fields[*hostColumn]);
    if (!key) continue;
    Press press{key->name, fields[*codesColumn], false, ""};
    for (const auto& [name, codes] : key->otherwise) {
      if (name == variant) press.want = codes;
    }
    press.kept = press.want.starts_with(kKept);
    if (press.kept) press.undoneBy = std::string(Trimmed(press.want.substr(kKept.size())));
    presses.push_back(press);
  }
  if (!hostColumn) return {{}, path + ": no header"};
  return table;
}

int PrintPresses(const std::vector<Press>& presses) {
  std::cout << kEndOfKey << "\n";
  for (const Press& press : presses) {
    std::cout << press.name << "\n";
    if (!press.undoneBy.empty()) std::cout << press.undoneBy << "\n";
    std::cout << kEndOfKey << "\n";
  }
  std::cout << kFinish << "\n";
  return 0;
}

std::string Hex(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x", value);
  return text;
}

std::string HexBytes(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (!text.empty()) text += ' ';
    const auto byte = static_cast<unsigned char>(c);
    text += (byte >= 0x21 && byte < 0x7f) ? std::string(1, c) : Hex(byte);
  }
  return text;
}

int Check(const std::vector<Press>& presses, const std::string& label, const std::string& probePath,
          const std::optional<std::string>& sentPath) {
  // The first Ctrl+\ comes before the first key, and ends a line of nothing.
  std::vector<std::string> read = Split(ReadFile(probePath), '\n');
  if (!read.empty() && read.back().empty()) read.pop_back();
  if (read.size() >= 2 && read.front() == "ready") read.erase(read.begin(), read.begin() + 2);
  std::vector<std::string> sent;
  if (sentPath) {
    sent = Split(ReadFile(*sentPath), kEndOfKeyByte);
    if (!sent.empty()) sent.erase(sent.begin());
  }
  int wrong = 0;
  std::string keptKeys;
  std::printf("%-16s %-28s %-12s %s\n", "key", "bytes sent", "codes", "");
  for (std::size_t i = 0; i < presses.size(); ++i) {
    const Press& press = presses[i];
    const std::string bytes = !sentPath ? "-" : i < sent.size() ? HexBytes(sent[i]) : "(none)";
    const std::string codes = i < read.size() ? read[i] : "(none)";
    const bool nothingSent = !sentPath || bytes.empty();
    const bool ok = press.kept ? nothingSent && codes.empty() : codes == press.want;
    if (!ok) ++wrong;
    if (press.kept) keptKeys += (keptKeys.empty() ? "" : " ") + press.name;
    const std::string verdict = ok           ? (press.kept ? "kept" : "ok")
                                : press.kept ? "WANT nothing, kept"
                                             : "WANT " + press.want;
    std::printf("%-16s %-28s %-12s %s\n", press.name.c_str(), bytes.c_str(), codes.c_str(),
                verdict.c_str());
  }
  std::printf("%s: %d of %zu keys as expected\n", label.c_str(),
              static_cast<int>(presses.size()) - wrong, presses.size());
  const bool extraLines = read.size() > presses.size();
  if (extraLines) {
    std::printf("%zu lines read more than keys pressed\n", read.size() - presses.size());
  }
  if (!keptKeys.empty()) std::printf("kept: %s\n", keptKeys.c_str());
  return wrong == 0 && !extraLines ? 0 : 1;
}

int Usage() {
  std::cerr << "usage: key_check press TABLE HOST VARIANT\n"
               "       key_check check TABLE HOST VARIANT PROBE [SENT]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 4) return Usage();
  const Presses table = ReadPresses(args[1], args[2], args[3]);
  if (!table.error.empty()) {
    std::cerr << table.error << "\n";
    return 2;
  }
  const std::vector<Press>& presses = table.presses;
  if (args[0] == "press" && args.size() == 4) return PrintPresses(presses);
  const std::string label = args[3] == kNotPressed ? args[2] : args[3];
  if (args[0] == "check" && args.size() == 5) return Check(presses, label, args[4], std::nullopt);
  if (args[0] == "check" && args.size() == 6) return Check(presses, label, args[4], args[5]);
  return Usage();
}
