#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

using Byte = std::uint8_t;
using Word = std::uint16_t;

// A text of single-byte characters, 0-255 long, kept in a fixed buffer with its
// length. Passed by value: every callee works on its own copy.
class ShortText {
 public:
  static constexpr int kCapacity = 255;

  constexpr ShortText() = default;
  // Takes the first 255 bytes of `text`; the rest does not fit the buffer.
  constexpr ShortText(std::string_view text) {  // NOLINT: implicit on purpose
    for (char c : text) {
      if (length_ == kCapacity) break;
      bytes_[length_++] = static_cast<Byte>(c);
    }
  }

  constexpr Byte Length() const { return length_; }
  constexpr Byte operator[](int index) const { return bytes_[static_cast<std::size_t>(index)]; }

  // Appends one character; a full text stays as it is.
  constexpr void Append(Byte ch) {
    if (length_ < kCapacity) bytes_[length_++] = ch;
  }
  constexpr void DropLast() {
    if (length_ > 0) --length_;
  }
  constexpr void Clear() { length_ = 0; }

  constexpr ShortText(const char* text)  // NOLINT: implicit on purpose
      : ShortText(std::string_view(text)) {}

  std::string_view View() const {
    return {reinterpret_cast<const char*>(bytes_.data()), length_};
  }
  std::string String() const { return std::string(View()); }

  friend bool operator==(const ShortText& a, const ShortText& b) { return a.View() == b.View(); }

 private:
  std::array<Byte, kCapacity> bytes_{};
  Byte length_ = 0;
};

}  // namespace console
