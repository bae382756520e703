// Text the real-host suites hand their checkers: files, keys written with
// escapes, and typed UTF-8 as the PC codes the programs see.

#pragma once

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "console/cp852.h"

namespace case_text {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// "\r", "\b", "\\", "\xNN" and plain characters, as the suites write keys.
inline std::string Unescape(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      bytes.push_back(text[i]);
      continue;
    }
    const char kind = text[++i];
    if (kind == 'r') bytes.push_back('\r');
    if (kind == 'b') bytes.push_back('\b');
    if (kind == '\\') bytes.push_back('\\');
    if (kind == 'x' && i + 2 < text.size()) {
      bytes.push_back(
          static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    }
  }
  return bytes;
}

// The PC codes of typed UTF-8 text; nothing for a character the code page lacks.
inline std::optional<std::string> PcCodes(std::string_view utf8) {
  std::string codes;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      codes.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t point = lead & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + static_cast<std::size_t>(k) < utf8.size(); ++k) {
      point =
          (point << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
    }
    const std::optional<console::Byte> code = console::Cp852FromCodePoint(point);
    if (!code) return std::nullopt;
    codes.push_back(static_cast<char>(*code));
    i += static_cast<std::size_t>(length);
  }
  return codes;
}

}  // namespace case_text
