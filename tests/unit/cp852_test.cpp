/*
 * Checks the code page 852 conversions in both directions. GlyphOf and GlyphUtf8 are compared with
 * iconv for codes 128 to 255, and Cp852FromCodePoint must lead each of those glyphs back to its
 * byte. Control codes are compared with a written table instead, because iconv turns them into
 * control characters and not into the PC's pictures.
 */
#include "console/cp852.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <string_view>

namespace console {
namespace {

// glibc's converter from code page 852, one byte at a time.
class Cp852Converter {
 public:
  explicit Cp852Converter(const char* toCode) : handle_(iconv_open(toCode, "CP852")) {}
  ~Cp852Converter() {
    if (IsOpen()) iconv_close(handle_);
  }
  // A copy would share the handle and close it a second time.
  Cp852Converter(const Cp852Converter&) = delete;
  Cp852Converter& operator=(const Cp852Converter&) = delete;

  // iconv_open reports failure as -1 cast to iconv_t, not as null.
  bool IsOpen() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  std::string Convert(Byte code) const {
    char in = static_cast<char>(code);
    char out[8] = {};
    char* inPtr = &in;
    char* outPtr = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    if (iconv(handle_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
      return {};
    }
    // outLeft counts the bytes still free, so the difference is the length written. A failed
    // conversion has already returned an empty string.
    return std::string(out, sizeof out - outLeft);
  }

 private:
  iconv_t handle_;
};

char32_t CodePointFromUtf32Le(const std::string& bytes) {
  if (bytes.size() != 4) return 0;
  char32_t codePoint = 0;
  // The highest byte comes last, so the loop runs backwards: AC 20 00 00 becomes 0x20AC. The cast
  // to Byte keeps a negative char from spreading its sign over the upper bits.
  for (int i = 3; i >= 0; --i) {
    codePoint = (codePoint << 8) | static_cast<Byte>(bytes[static_cast<std::size_t>(i)]);
  }
  return codePoint;
}

constexpr int kFirstUpper = 128;
constexpr int kCodes = 256;

TEST(Cp852, UpperHalfMatchesIconv) {
  // With the byte order named, iconv writes no byte order mark, which would make the result eight
  // bytes and fail the size check.
  const Cp852Converter toUtf32("UTF-32LE");
  const Cp852Converter toUtf8("UTF-8");
  ASSERT_TRUE(toUtf32.IsOpen() && toUtf8.IsOpen()) << "glibc has no CP852 converter";
  for (int code = kFirstUpper; code < kCodes; ++code) {
    const auto byte = static_cast<Byte>(code);
    EXPECT_EQ(GlyphOf(byte), CodePointFromUtf32Le(toUtf32.Convert(byte))) << "code " << code;
    EXPECT_EQ(GlyphUtf8(byte), toUtf8.Convert(byte)) << "code " << code;
  }
}

TEST(Cp852, TypedCharactersRoundTrip) {
  for (int code = kFirstUpper; code < kCodes; ++code) {
    const auto byte = static_cast<Byte>(code);
    // Passing for all 128 codes also proves that no two of them share a glyph.
    EXPECT_EQ(Cp852FromCodePoint(GlyphOf(byte)), byte) << "code " << code;
  }
  EXPECT_EQ(Cp852FromCodePoint(U'\u20AC'), std::nullopt) << "the euro sign is not in CP852";
  EXPECT_EQ(Cp852FromCodePoint(U'\U0001F600'), std::nullopt);
}

TEST(Cp852, ControlCodesShowTheirPcGlyphs) {
  struct Case {
    Byte code;
    char32_t glyph;
    std::string_view utf8;
  };
  const Case cases[] = {
      {0, U' ', " "},                    // blank
      {1, U'\u263A', "\xe2\x98\xba"},    // white smiley
      {3, U'\u2665', "\xe2\x99\xa5"},    // heart
      {8, U'\u25D8', "\xe2\x97\x98"},    // inverse bullet: BS shows, does not move
      {10, U'\u25D9', "\xe2\x97\x99"},   // inverse white circle
      {27, U'\u2190', "\xe2\x86\x90"},   // left arrow: ESC never starts a sequence
      {127, U'\u2302', "\xe2\x8c\x82"},  // house
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlyphOf(c.code), c.glyph) << "code " << int{c.code};
    EXPECT_EQ(GlyphUtf8(c.code), c.utf8) << "code " << int{c.code};
  }
}

}  // namespace
}  // namespace console
