/*
 * Feeds terminal byte sequences to KeyDecoder and compares the keys that come out with lists
 * written by hand. The shared table in Cases() is run three ways: in one feed, cut in two at each
 * possible place, and a byte at a time, so what a sequence means must not depend on how reads
 * happen to cut it. What does depend on that, or on time, has tests of its own: strings that must
 * come in one burst, the escape timeout, the deadline and endless sequences. Time is a number
 * passed to Feed and Expire, so no test sleeps. Keys are appended to a vector the caller owns, and
 * Show turns both sides into text to compare.
 */
#include "console/protocol/key_decoder.h"
#include "console/protocol/key_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace console {
namespace {

using Millis = KeyDecoder::Millis;

// Takes an int so that code-page values above 127, such as 165 for ą, can be written as plain
// numbers. The zero scan field has no part in the comparison, since Show prints only the code when
// it isn't zero.
constexpr Key Char(int code) { return Key{static_cast<Byte>(code), 0}; }
// Code 0 is what marks a key known by its scan code alone: Up is {0, 72}. Ctrl+2, sent as a single
// NUL byte, is also such a key, {0, 3}.
constexpr Key Scan(int scan) { return Key{0, static_cast<Byte>(scan)}; }

// Gives a view and copies nothing, so the text must outlive the call it is passed to. A string
// literal turned into a string_view ends at its first NUL; a NUL byte has to come from a
// std::string of known length.
std::span<const Byte> AsBytes(std::string_view text) {
  return {reinterpret_cast<const Byte*>(text.data()), text.size()};
}

// Comparing text instead of Key values makes a failed test print both key lists in readable form.
// No keys at all give an empty string.
std::string Show(const std::vector<Key>& keys) {
  std::string text;
  for (const Key& key : keys) {
    // The "0," prefix keeps the two kinds of key apart: Char(72), the letter H, prints as "72 ",
    // while Scan(72), the Up arrow, prints as "0,72 ".
    text += key.code != 0 ? std::to_string(key.code) : "0," + std::to_string(key.scan);
    text += ' ';
  }
  return text;
}

// Builds the overlong sequences. Padding with leading zeros changes a sequence's length but not
// its numbers, which pins the cap: 27 zeros and "1;5" make 30 parameter bytes and still decode as
// Ctrl+Up (141), while 29 zeros and "11" make 31 and are dropped. A negative count would turn into
// a huge size and make the string constructor throw.
std::string Repeat(char c, int count) { return std::string(static_cast<std::size_t>(count), c); }

// Used for the shared table and for the strings that come in one burst; both are decoded to the
// end of input, so the keys listed include what Finish gives.
struct Case {
  std::string_view name;
  // Owns its bytes because some are put together at run time with Repeat. Literals here are often
  // cut in two, as in "\x80" "b", because a hex escape takes in each hex digit that follows and
  // "\x80b" would be one escape. Octal escapes stop after three digits, so "\0331" is ESC and then
  // the digit 1. Letters such as ą count on the compiler encoding literals as UTF-8.
  std::string bytes;
  // Dropped input has no entry of its own. Many such cases therefore end in a plain letter: for
  // two focus reports and then x the list is just {Char('x')}, which fails both if a report byte
  // is typed and if the decoder swallows too much.
  std::vector<Key> keys;
};

// Bytes as terminals send them; "\033" is ESC. Each case is decoded as if no
// more bytes came after it (Finish).
const std::vector<Case>& Cases() {
  // A case belongs here only if it gives the same keys however its bytes are cut, since the split
  // tests run the whole table. The modifier parameter is 1 plus a sum of Shift 1, Alt 2, Ctrl 4
  // and Meta 8, and one modifier wins: Alt or Meta before Ctrl, Ctrl before Shift. So 6 is 1+1+4,
  // Ctrl+Shift, and "\033[1;6D" gives Ctrl+Left (115); 7 is 1+2+4, Ctrl+Alt, and "\033[1;7A" gives
  // Alt+Up (152). Values 0 and 17 fall outside the range and drop the sequence.
  static const std::vector<Case> cases = {
      // Single bytes
      {"printable ASCII", "aZ ~1", {Char('a'), Char('Z'), Char(' '), Char('~'), Char('1')}},
      {"DEL is Backspace", "\x7f", {Char(8)}},
      {"BS is Backspace", "\x08", {Char(8)}},
      {"CR is Enter", "\r", {Char(13)}},
      {"LF is Enter (tmux keypad Enter)", "\n", {Char(13)}},
      {"Tab", "\t", {Char(9)}},
      {"Ctrl+letters", "\x01\x03\x1a", {Char(1), Char(3), Char(26)}},
      {"Ctrl+2 is 0,3", std::string(1, '\0'), {Scan(3)}},
      {"Ctrl+\\ Ctrl+] Ctrl+6 Ctrl+-",
       "\x1c\x1d\x1e\x1f",
       {Char(28), Char(29), Char(30), Char(31)}},
      {"lone ESC at the end of input", "\033", {Char(27)}},

      // UTF-8 to code page 852
      {"a-ogonek", "ą", {Char(165)}},
      {"l-stroke", "ł", {Char(136)}},
      {"Z-dot", "Ż", {Char(189)}},
      {"Polish phrase",
       "zażółć gęślą jaźń",
       {Char('z'), Char('a'), Char(190), Char(162), Char(136), Char(134), Char(' '), Char('g'),
        Char(169), Char(152), Char('l'), Char(165), Char(' '), Char('j'), Char('a'), Char(171),
        Char(228)}},
      {"Polish capitals",
       "ĄŁŚŹĆŃÓĘ",
       {Char(164), Char(157), Char(151), Char(141), Char(143), Char(227), Char(224), Char(168)}},
      {"no-break space", "\xc2\xa0", {Char(255)}},
      {"euro sign is not in CP852", "a€b", {Char('a'), Char('b')}},
      {"emoji is not in CP852",
       "a\xf0\x9f\x98\x80"
       "b",
       {Char('a'), Char('b')}},
      {"stray continuation byte",
       "a\x80"
       "b",
       {Char('a'), Char('b')}},
      {"overlong NUL",
       "\xc0\x80"
       "a",
       {Char('a')}},
      {"overlong 3-byte form",
       "\xe0\x80\xa5"
       "a",
       {Char('a')}},
      {"overlong 3-byte form of a code-page letter (Ó)",
       "\xe0\x83\x93"
       "a",
       {Char('a')}},
      {"surrogate",
       "\xed\xa0\x80"
       "a",
       {Char('a')}},
      {"past U+10FFFF",
       "\xf4\x90\x80\x80"
       "a",
       {Char('a')}},
      {"bytes that are never UTF-8",
       "\xfe\xff"
       "a",
       {Char('a')}},
      {"character broken off by a letter",
       "\xc4"
       "a",
       {Char('a')}},
      {"character broken off by a sequence", "\xc5\033[A", {Scan(72)}},
      {"character cut short by end of input", "a\xc4", {Char('a')}},

      // xterm, VTE, kitty, alacritty, Windows Terminal: normal cursor mode
      {"arrows", "\033[A\033[B\033[C\033[D", {Scan(72), Scan(80), Scan(77), Scan(75)}},
      {"Home End", "\033[H\033[F", {Scan(71), Scan(79)}},
      {"Ins Del PgUp PgDn",
       "\033[2~\033[3~\033[5~\033[6~",
       {Scan(82), Scan(83), Scan(73), Scan(81)}},
      {"F1-F4", "\033OP\033OQ\033OR\033OS", {Scan(59), Scan(60), Scan(61), Scan(62)}},
      {"F5-F12",
       "\033[15~\033[17~\033[18~\033[19~\033[20~\033[21~\033[23~\033[24~",
       {Scan(63), Scan(64), Scan(65), Scan(66), Scan(67), Scan(68), Scan(133), Scan(134)}},
      {"keypad 5", "\033[E", {Scan(76)}},
      {"Shift+Tab", "\033[Z", {Scan(15)}},
      // Application cursor mode
      {"SS3 arrows, Home, End",
       "\033OA\033OB\033OC\033OD\033OH\033OF",
       {Scan(72), Scan(80), Scan(77), Scan(75), Scan(71), Scan(79)}},
      // Modifier parameter: Shift 2, Alt 3, Ctrl 5
      {"Shift+Up keeps Up", "\033[1;2A", {Scan(72)}},
      {"Alt+Up", "\033[1;3A", {Scan(152)}},
      {"Ctrl+Up", "\033[1;5A", {Scan(141)}},
      {"Ctrl+Left Ctrl+Right", "\033[1;5D\033[1;5C", {Scan(115), Scan(116)}},
      {"Ctrl+Home Ctrl+End", "\033[1;5H\033[1;5F", {Scan(119), Scan(117)}},
      {"Shift/Ctrl/Alt+F1", "\033[1;2P\033[1;5P\033[1;3P", {Scan(84), Scan(94), Scan(104)}},
      {"Shift/Ctrl/Alt+F5", "\033[15;2~\033[15;5~\033[15;3~", {Scan(88), Scan(98), Scan(108)}},
      {"Shift/Ctrl/Alt+F11", "\033[23;2~\033[23;5~\033[23;3~", {Scan(135), Scan(137), Scan(139)}},
      {"Shift/Ctrl/Alt+F12", "\033[24;2~\033[24;5~\033[24;3~", {Scan(136), Scan(138), Scan(140)}},
      {"Ctrl+PgUp Ctrl+PgDn", "\033[5;5~\033[6;5~", {Scan(132), Scan(118)}},
      {"Ctrl+Ins Ctrl+Del Alt+Del",
       "\033[2;5~\033[3;5~\033[3;3~",
       {Scan(146), Scan(147), Scan(163)}},
      {"Ctrl+Shift is Ctrl", "\033[1;6D", {Scan(115)}},
      {"Ctrl+Alt is Alt", "\033[1;7A", {Scan(152)}},
      {"Meta is Alt", "\033[1;9A", {Scan(152)}},
      {"all modifiers is Alt", "\033[1;16P", {Scan(104)}},
      {"modifier 1 is none", "\033[1;1B", {Scan(80)}},
      // kitty: F3 with modifiers as 13;m~
      {"kitty Shift+F3", "\033[13;2~", {Scan(86)}},

      // Konsole: F1-F4 with the modifier alone after SS3
      {"Konsole Shift/Alt/Ctrl+F1-F4",
       "\033O2P\033O3Q\033O5R\033O5S",
       {Scan(84), Scan(105), Scan(96), Scan(97)}},
      {"Konsole Shift+Return", "\033OM", {Char(13)}},

      // Linux console
      {"Linux F1-F5",
       "\033[[A\033[[B\033[[C\033[[D\033[[E",
       {Scan(59), Scan(60), Scan(61), Scan(62), Scan(63)}},
      {"Linux Home End", "\033[1~\033[4~", {Scan(71), Scan(79)}},
      {"Linux keypad 5", "\033[G", {Scan(76)}},
      {"Linux Shift+F3..F10",
       "\033[25~\033[26~\033[28~\033[29~\033[31~\033[32~\033[33~\033[34~",
       {Scan(86), Scan(87), Scan(88), Scan(89), Scan(90), Scan(91), Scan(92), Scan(93)}},
      {"Linux unknown bracket key", "\033[[Zx", {Char('x')}},

      // rxvt / urxvt
      {"rxvt F1-F4", "\033[11~\033[12~\033[13~\033[14~", {Scan(59), Scan(60), Scan(61), Scan(62)}},
      {"rxvt Home End", "\033[7~\033[8~", {Scan(71), Scan(79)}},
      {"rxvt Shift+arrows", "\033[a\033[b\033[c\033[d", {Scan(72), Scan(80), Scan(77), Scan(75)}},
      {"rxvt Ctrl+arrows",
       "\033Oa\033Ob\033Oc\033Od",
       {Scan(141), Scan(145), Scan(116), Scan(115)}},
      {"rxvt Shift with $", "\033[2$\033[7$\033[23$", {Scan(82), Scan(71), Scan(135)}},
      {"rxvt $ ends the sequence", "\033[3$x", {Scan(83), Char('x')}},
      {"rxvt Ctrl with ^", "\033[3^\033[11^\033[8^", {Scan(147), Scan(94), Scan(117)}},
      {"rxvt Ctrl+Shift with @ is Ctrl", "\033[5@\033[2@", {Scan(132), Scan(146)}},
      {"rxvt Ctrl+Shift+F3 is Ctrl+F3", "\033[25^", {Scan(96)}},

      // st outside keypad-transmit mode: the VT100 editing functions
      {"st Delete Insert", "\033[P\033[4h", {Scan(83), Scan(82)}},
      {"st Ctrl+End Ctrl+Insert Ctrl+Delete",
       "\033[J\033[L\033[M",
       {Scan(117), Scan(146), Scan(147)}},
      {"st Home, Ctrl+Home, Shift+Home", "\033[H\033[H\033[2J", {Scan(71), Scan(71), Scan(71)}},
      {"st Shift+End Shift+Insert Shift+Delete",
       "\033[K\033[4l\033[2K",
       {Scan(79), Scan(82), Scan(83)}},
      {"st Ctrl+Delete then Enter", "\033[M\r", {Scan(147), Char(13)}},
      {"ESC before st's Delete is Alt", "\033\033[P\033\033[M", {Scan(163), Scan(163)}},
      {"a number keeps F1 from st's Delete", "\033[1P\033[1;5P", {Scan(59), Scan(94)}},

      // Application keypad
      {"keypad digits", "\033Op\033Ou\033Oy", {Char('0'), Char('5'), Char('9')}},
      {"keypad operators and Enter",
       "\033Oj\033Ok\033Om\033Oo\033OM",
       {Char('*'), Char('+'), Char('-'), Char('/'), Char(13)}},

      // Alt: ESC in front of a key
      {"Alt+letters",
       "\033a\033x\033X\033q\033m",
       {Scan(30), Scan(45), Scan(45), Scan(16), Scan(50)}},
      {"Alt+digits", "\0331\0339\0330", {Scan(120), Scan(128), Scan(129)}},
      {"Alt+Shift+digit is Alt+digit", "\033!\033)", {Scan(120), Scan(129)}},
      {"Alt+- Alt+=", "\033-\033=", {Scan(130), Scan(131)}},
      {"Alt+punctuation",
       "\033]\033;\033'\033`\033\\\033,\033.\033/",
       {Scan(27), Scan(39), Scan(40), Scan(41), Scan(43), Scan(51), Scan(52), Scan(53)}},
      {"Alt+Space is a space", "\033 ", {Char(' ')}},
      {"Ctrl+Alt+letter is Alt+letter", "\033\x01\033\x1a", {Scan(30), Scan(44)}},
      {"Ctrl+C after Esc is still the break", "\033\x03", {Char(27), Char(3)}},
      {"Alt+Backspace", "\033\x7f\033\x08", {Scan(14), Scan(14)}},
      {"Alt+Enter", "\033\r\033\n", {Scan(28), Scan(28)}},
      {"Alt+Tab", "\033\t", {Scan(165)}},
      {"Alt+Esc", "\033\033", {Scan(1)}},
      {"Alt+Esc then a letter", "\033\033x", {Scan(1), Char('x')}},
      {"ESC before a sequence is Alt",
       "\033\033[A\033\033OP\033\033[2~\033\033[1;5D",
       {Scan(152), Scan(104), Scan(162), Scan(155)}},
      {"ESC before a character keeps the character", "\033ą", {Char(165)}},
      {"ESC before an invalid byte is dropped with it",
       "\033\x80"
       "a",
       {Char('a')}},
      {"ESC [ at the end of input is Alt+[", "\033[", {Scan(26)}},
      {"ESC O at the end of input is Alt+O", "\033O", {Scan(24)}},
      {"ESC [ broken off by Enter is Alt+[", "\033[\r", {Scan(26), Char(13)}},
      {"ESC O broken off by ESC is Alt+O", "\033O\033[B", {Scan(24), Scan(80)}},

      // Dropped whole, none of their bytes typed
      {"focus reports", "\033[I\033[Ox", {Char('x')}},
      {"SGR mouse", "\033[<0;12;5M\033[<0;12;5mx", {Char('x')}},
      {"urxvt mouse", "\033[32;12;5Mx", {Char('x')}},
      {"X10 mouse", "\033[M !!x", {Char('x')}},
      {"Ctrl+C amid an X10 mouse report is the break", "\033[M \x03x", {Char(3), Char('x')}},
      {"cursor position report", "\033[12;40Rx", {Char('x')}},
      {"device attributes answer", "\033[?62;22cx", {Char('x')}},
      {"modifier out of range", "\033[1;17A\033[1;0A\033[1;40Rx", {Char('x')}},
      {"number on a letter final", "\033[2;5Ax", {Char('x')}},
      {"other modes and erasures", "\033[3h\033[?4h\033[1J\033[3Kx", {Char('x')}},
      {"unknown tilde number", "\033[99~\033[~x", {Char('x')}},
      {"third parameter", "\033[1;5;2Ax", {Char('x')}},
      {"sub-parameters", "\033[1;5:1Ax", {Char('x')}},
      {"intermediate byte", "\033[1 qx", {Char('x')}},
      {"huge number", "\033[99999999999999999999~x", {Char('x')}},
      {"SS3 with a number before the modifier", "\033O2;5Px", {Char('x')}},
      {"unknown SS3", "\033OZx", {Char('x')}},

      // Truncated sequences give way to what follows
      {"partial then a full sequence", "\033[1;5\033[A", {Scan(72)}},
      {"partial then Enter", "\033[1\r", {Char(13)}},
      {"partial then DEL", "\033[15\x7f", {Char(8)}},
      {"partial then a character", "\033[1ł", {Char(136)}},
      {"partial at the end of input", "a\033[1;", {Char('a')}},
      {"Linux prefix at the end of input", "a\033[[", {Char('a')}},
      {"Linux prefix broken off by Enter", "\033[[\r", {Char(13)}},
      {"mouse report cut short", "a\033[M !", {Char('a')}},

      // Overlong sequences: dropped up to their final byte
      {"overlong to a tilde", "\033[" + Repeat('1', 40) + "~x", {Char('x')}},
      {"overlong with modifiers", "\033[1;" + Repeat('5', 60) + "Ax", {Char('x')}},
      {"overlong rxvt dollar", "\033[" + Repeat('2', 40) + "$x", {Char('x')}},
      {"overlong broken off by ESC", "\033[" + Repeat(';', 50) + "\033[B", {Scan(80)}},
      {"overlong that would read as F1 if cut", "\033[" + Repeat('0', 29) + "11~x", {Char('x')}},
      {"at the cap still decodes", "\033[" + Repeat('0', 27) + "1;5A", {Scan(141)}},

      // Bracketed paste
      {"paste markers dropped", "\033[200~ab\033[201~c", {Char('a'), Char('b'), Char('c')}},
      {"paste with Enter and UTF-8", "\033[200~ż\r\033[201~", {Char(190), Char(13)}},
  };
  // The table is built on the first call and lives until the program ends, so the reference stays
  // valid for each test that loops over it.
  return cases;
}

// The whole input comes at time 0, so no timeout can play a part. Finish then settles what is
// still held back: a lone ESC becomes 27, "\033[" becomes Alt+[ (26), and a longer partial such as
// "\033[1;" gives nothing.
std::vector<Key> DecodeInOneFeed(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed(AsBytes(bytes), Millis{0}, keys);
  decoder.Finish(keys);
  return keys;
}

TEST(KeyDecoder, DecodesEachTerminalsSequences) {
  for (const Case& c : Cases()) {
    // EXPECT_EQ carries on after a failure, so one run reports each broken case by name.
    EXPECT_EQ(Show(DecodeInOneFeed(c.bytes)), Show(c.keys)) << c.name;
  }
}

// Any split in two feeds within the timeout decodes the same as one feed.
TEST(KeyDecoder, SplitInTwoFeedsDecodesTheSame) {
  // The last moment that still counts as in time. The timeout includes its end point: a byte that
  // comes the full 50 ms after the first held one finds the held bytes already given up, so this
  // has to be one less, 49.
  const Millis later = KeyDecoder::kEscapeTimeout - Millis{1};
  for (const Case& c : Cases()) {
    const std::string_view bytes = c.bytes;
    // The bound is inclusive so that an empty first feed and an empty second feed are covered too.
    // Calling substr at exactly size() is allowed and gives an empty view.
    for (std::size_t split = 0; split <= bytes.size(); ++split) {
      // A new decoder for each split keeps bytes held by one split from reaching the next.
      KeyDecoder decoder;
      std::vector<Key> keys;
      decoder.Feed(AsBytes(bytes.substr(0, split)), Millis{0}, keys);
      decoder.Feed(AsBytes(bytes.substr(split)), later, keys);
      decoder.Finish(keys);
      EXPECT_EQ(Show(keys), Show(c.keys)) << c.name << ", split after " << split;
    }
  }
}

// One byte a feed, a millisecond apart, as long as all come within the timeout.
TEST(KeyDecoder, ByteByByteDecodesTheSame) {
  for (const Case& c : Cases()) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    Millis now{0};
    for (char ch : c.bytes) {
      // The view points at the loop variable, which lives long enough because it is needed only
      // during this call.
      decoder.Feed(AsBytes(std::string_view(&ch, 1)), now, keys);
      // The clock stops at 49 ms. Some cases are longer than 50 bytes, such as the overlong one
      // with 60 fives, and at a millisecond a byte their tail would otherwise come after the
      // timeout and be typed as keys.
      now = std::min(now + Millis{1}, KeyDecoder::kEscapeTimeout - Millis{1});
    }
    decoder.Finish(keys);
    EXPECT_EQ(Show(keys), Show(c.keys)) << c.name;
  }
}

// A terminal's answer to a query comes whole in one burst: a string opener
// (ESC ], ESC P, ESC _, ESC ^) is dropped up to BEL or ST only then, within
// a bounded length and with no control byte in it. Otherwise the opener is the
// Alt key it also is, and every byte after it is a key.
TEST(KeyDecoder, StringsAreDroppedOnlyWhenWholeInOneBurst) {
  // Takes the Alt key from the key table instead of repeating its scan code. The number itself is
  // pinned elsewhere: the shared table and the timeout test both list Alt+] as Scan(27).
  const auto alt = [](char introducer) { return keys::AltKey(static_cast<Byte>(introducer)); };
  // Maps each byte to the key with the same code, which fits letters, digits, punctuation, Ctrl+C,
  // BEL and CR. It doesn't fit DEL, which decodes to 8, so the Backspace case below lists its keys
  // one by one.
  const auto chars = [](std::string_view text) {
    std::vector<Key> keys;
    // Plain char may be signed; without the cast a byte above 127 would be passed on as a negative
    // number.
    for (char ch : text) keys.push_back(Char(static_cast<unsigned char>(ch)));
    return keys;
  };
  // Takes the first list by value, so it can be extended and returned without changing the
  // caller's.
  const auto join = [](std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::string longBody(600, 'a');
  // The bound: 512 bytes after the opener, the terminator included.
  const std::string bodyForBel(511, 'a');
  // ST is two bytes, ESC and backslash, so 510 and 2 reach the bound of 512. BEL is one byte,
  // which is why its body is one longer, 511 and 1.
  const std::string bodyForSt(510, 'a');
  // With BEL after it this makes 513 bytes, the shortest string that is too long: the opener turns
  // into Alt+] and the body and BEL come out as keys.
  const std::string bodyOnePast(512, 'a');
  // These can't go in Cases(), because a cut after the opener changes their keys. When a string is
  // refused, its bytes are decoded afresh and not merely copied: in the case of Alt+^ the DEL
  // rules the string out, so the list is Alt+^, a, Backspace (8), and the ESC backslash that would
  // have ended the string is now Alt+\.
  const std::vector<Case> whole = {
      {"OSC colour answer ended by BEL", "\033]11;rgb:0000/0000/0000\ax", {Char('x')}},
      {"OSC ended by ST", "\033]10;rgb:ffff/ffff/ffff\033\\x", {Char('x')}},
      {"DCS answer", "\033P1$r0m\033\\y", {Char('y')}},
      {"APC and PM", "\033_Gi=1;OK\033\\\033^note\033\\z", {Char('z')}},
      {"empty OSC", "\033]\ax", {Char('x')}},
      {"Alt+] then Alt+P, no strings", "\033]\033P", {alt(']'), alt('P')}},
      {"Alt+] and letters without a terminator", "\033]abc", join({alt(']')}, chars("abc"))},
      {"Alt+Shift+P then Enter", "\033Pab\r", join({alt('P')}, chars("ab\r"))},
      {"Alt+_ then Ctrl+C before a BEL",
       "\033_a\x03"
       "b\a",
       join({alt('_')}, chars("a\x03"
                              "b\a"))},
      {"Alt+^ then Backspace before an ST", "\033^a\x7f\033\\",
       join({alt('^')}, {Char('a'), Char(8), alt('\\')})},
      {"OSC cut off by a sequence", "\033]11\033[A",
       join({alt(']')}, {Char('1'), Char('1'), Scan(72)})},
      {"a terminator past the length bound", "\033]" + longBody + "\a",
       join(join({alt(']')}, chars(longBody)), {Char(7)})},
      {"512 bytes ended by BEL, at the bound", "\033]" + bodyForBel + "\ax", {Char('x')}},
      {"512 bytes ended by ST, at the bound", "\033P" + bodyForSt + "\033\\x", {Char('x')}},
      {"513 bytes ended by BEL, one past the bound", "\033]" + bodyOnePast + "\a",
       join(join({alt(']')}, chars(bodyOnePast)), {Char(7)})},
  };
  for (const Case& c : whole) {
    EXPECT_EQ(Show(DecodeInOneFeed(c.bytes)), Show(c.keys)) << c.name;
  }

  // Split in two reads after the opener: the opener is Alt, the rest keys.
  struct Split {
    std::string_view name;
    std::string_view first;
    std::string_view second;
    std::vector<Key> keys;
  };
  // An opener is settled within the feed that brings it. "\033]1" has no terminator there, so
  // Alt+] and 1 come out at once and the next read is typed. A lone ESC, however, is held, and
  // when "]11;x\a" follows, the opener and its BEL share one feed, so the string is dropped and
  // only y is left.
  const std::vector<Split> splits = {
      {"Alt+] typed, then a paste with a BEL", "\033]", "ab\a", join({alt(']')}, chars("ab\a"))},
      {"a string's body in the next read", "\033]1", "1;x\a", join({alt(']')}, chars("11;x\a"))},
      {"ESC alone, the whole string in the next read", "\033", "]11;x\ay", {Char('y')}},
  };
  for (const Split& c : splits) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    decoder.Feed(AsBytes(c.first), Millis{0}, keys);
    // One millisecond is far inside the escape timeout, so it is the boundary between the two
    // feeds that makes the difference here, not the time.
    decoder.Feed(AsBytes(c.second), Millis{1}, keys);
    decoder.Finish(keys);
    EXPECT_EQ(Show(keys), Show(c.keys)) << c.name;
  }
}

// Timing: each step feeds bytes at a time, or lets time pass (Expire), and
// lists the keys that step gives.
enum class Action { kFeed, kExpire, kFinish };

struct Step {
  Action action;
  // Milliseconds on one clock for the whole case, not the time since the step before. Finish takes
  // no time, so its steps leave this at 0.
  int at;
  // A view, so the bytes must outlive the step, as string literals do. Empty for steps that feed
  // nothing.
  std::string_view bytes;
  // Only the keys this step gives, not those of earlier steps. Left empty, it states that the step
  // must give none.
  std::vector<Key> keys;
};

Step FeedAt(int at, std::string_view bytes, std::vector<Key> keys = {}) {
  return {Action::kFeed, at, bytes, std::move(keys)};
}
Step ExpireAt(int at, std::vector<Key> keys = {}) {
  return {Action::kExpire, at, {}, std::move(keys)};
}
Step FinishInput(std::vector<Key> keys = {}) { return {Action::kFinish, 0, {}, std::move(keys)}; }

struct TimedCase {
  std::string_view name;
  // Run in order on one decoder, so each step starts from what the earlier ones left held back.
  std::vector<Step> steps;
};

TEST(KeyDecoder, EscapeTimeout) {
  // Two rules run through these cases. The wait is counted from the first held byte: with ESC at
  // 100 and [ at 120 the deadline stays 150, so Expire at 149 gives nothing and B at 149 still
  // makes Down (80). And a late Feed settles the held bytes before it reads its own, with no
  // Expire needed: x at 50 after ESC at 0 gives Escape and then x. A stalled sequence that is also
  // a key of its own becomes that key; a longer partial is dropped.
  const std::vector<TimedCase> cases = {
      {"lone ESC waits 49 ms, is Escape at 50",
       {FeedAt(0, "\033"), ExpireAt(49), ExpireAt(50, {Char(27)}), ExpireAt(200)}},
      {"letter at 49 ms is Alt+letter", {FeedAt(0, "\033"), FeedAt(49, "x", {Scan(45)})}},
      {"letter at 50 ms is Escape, then the letter",
       {FeedAt(0, "\033"), FeedAt(50, "x", {Char(27), Char('x')})}},
      {"timeout counts from the first byte held back",
       {FeedAt(100, "\033"), FeedAt(120, "["), ExpireAt(149), FeedAt(149, "B", {Scan(80)})}},
      {"ESC [ stalled is Alt+[, the rest typed",
       {FeedAt(0, "\033["), ExpireAt(50, {Scan(26)}), FeedAt(60, "A", {Char('A')})}},
      {"ESC O stalled is Alt+O", {FeedAt(0, "\033O"), ExpireAt(50, {Scan(24)})}},
      {"ESC ] alone is Alt+] at once", {FeedAt(0, "\033]", {Scan(27)}), ExpireAt(50)}},
      {"ESC [ M stalled is st's Ctrl+Delete",
       {FeedAt(0, "\033[M"), ExpireAt(49), ExpireAt(50, {Scan(147)}), FeedAt(60, "a", {Char('a')})}},
      {"ESC ESC stalled is Alt+Esc", {FeedAt(0, "\033\033"), ExpireAt(50, {Scan(1)})}},
      {"longer partial stalled is dropped",
       {FeedAt(0, "\033[1;"), ExpireAt(49), ExpireAt(50),
        FeedAt(51, "5A", {Char('5'), Char('A')})}},
      {"split sequence within the timeout",
       {FeedAt(0, "\033"), FeedAt(20, "[1;"), FeedAt(40, "5"), FeedAt(49, "D", {Scan(115)})}},
      {"split sequence past the timeout",
       {FeedAt(0, "\033[1"), FeedAt(50, "5~", {Char('5'), Char('~')})}},
      {"UTF-8 character split within the timeout",
       {FeedAt(0, "\xc5"), FeedAt(49, "\xbc", {Char(190)})}},
      {"UTF-8 character stalled is dropped",
       {FeedAt(0, "\xc5"), ExpireAt(50),
        FeedAt(51,
               "\xbc"
               "a",
               {Char('a')})}},
      {"keys before a held ESC come at once", {FeedAt(0, "ab\033", {Char('a'), Char('b')})}},
      {"Finish gives a held ESC as Escape", {FeedAt(0, "\033"), FinishInput({Char(27)})}},
      {"Finish drops a partial sequence", {FeedAt(0, "\033[2"), FinishInput()}},
      {"Finish leaves the decoder fresh",
       {FeedAt(0, "\033[1;"), FinishInput(), FeedAt(1, "\033[A", {Scan(72)})}},
  };
  for (const TimedCase& c : cases) {
    KeyDecoder decoder;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      // Empty for each step, so a key that comes a step too early or too late fails at that very
      // step, whose index is in the message.
      std::vector<Key> keys;
      switch (step.action) {
        case Action::kFeed:
          decoder.Feed(AsBytes(step.bytes), Millis{step.at}, keys);
          break;
        case Action::kExpire:
          decoder.Expire(Millis{step.at}, keys);
          break;
        case Action::kFinish:
          decoder.Finish(keys);
          break;
      }
      EXPECT_EQ(Show(keys), Show(step.keys)) << c.name << ", step " << i;
    }
  }
}

// The deadline tells a caller when Expire is next needed; it has a value only while bytes are held
// back.
TEST(KeyDecoder, DeadlineIsTimeoutAfterFirstHeldByte) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
  decoder.Feed(AsBytes("a"), Millis{5}, keys);
  EXPECT_EQ(decoder.Deadline(), std::nullopt) << "a complete key holds nothing back";
  decoder.Feed(AsBytes("\033"), Millis{10}, keys);
  // ESC came at 10 and the timeout is 50 ms.
  EXPECT_EQ(decoder.Deadline(), Millis{60});
  decoder.Feed(AsBytes("[1"), Millis{30}, keys);
  // More bytes of the same sequence don't put the deadline off; otherwise a slow trickle could
  // hold keys back without end.
  EXPECT_EQ(decoder.Deadline(), Millis{60});
  decoder.Feed(AsBytes("~"), Millis{40}, keys);
  // The tilde completes "\033[1~", so nothing is held any more and the deadline goes away before
  // its time.
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
  decoder.Feed(AsBytes("\033"), Millis{70}, keys);
  // ESC came at 70, so 120 is exactly the deadline, and that is enough to give Escape.
  decoder.Expire(Millis{120}, keys);
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
  // The vector was never cleared, so it holds the keys of the whole test: a, then Home (71) from
  // the completed sequence, then Escape from the expired one.
  EXPECT_EQ(Show(keys), Show({Char('a'), Scan(71), Char(27)}));
}

// A long run of parameter bytes is held in bounded state and never leaks.
TEST(KeyDecoder, EndlessSequenceLeaksNothing) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  // The clock stays at 0 from here on, so the timeout can't end the sequence; only its final byte
  // can.
  decoder.Feed(AsBytes("\033["), Millis{0}, keys);
  const std::string chunk = Repeat('7', 4096) + Repeat(';', 4096);
  // Each chunk is 8192 bytes, so 64 of them make 524288 parameter bytes, far past the length at
  // which a sequence stops being decoded.
  for (int i = 0; i < 64; ++i) decoder.Feed(AsBytes(chunk), Millis{0}, keys);
  // The tilde has to be taken as the end of the dropped sequence. A decoder that had lost track of
  // being inside one would type it, and 126 would stand before the x.
  decoder.Feed(AsBytes("~x"), Millis{0}, keys);
  EXPECT_EQ(Show(keys), Show({Char('x')}));
}

}  // namespace
}  // namespace console
