#include "console/protocol/key_decoder.h"

#include <algorithm>

#include "console/cp852.h"
#include "console/protocol/key_table.h"

// Bytes are decoded one at a time. A byte that cannot finish a key on its own
// (ESC, a UTF-8 lead byte, the bytes of a CSI or SS3 sequence) is held back
// with the time the first of them arrived; the next byte either continues it
// or, when it cannot, the held-back input is resolved (or dropped) and the
// byte is decoded afresh, so a broken sequence never swallows the key after
// it. Held-back input that waits kEscapeTimeout is resolved as it stands: a
// lone ESC is Escape, a bare `ESC [` / `ESC O` is Alt+[ / Alt+O, anything
// longer is dropped. Complete sequences are looked up in key_table.cpp; what
// is not there is dropped whole. Every byte is looked at at most twice, and
// the state is a fixed number of bytes.

namespace console {

namespace {

constexpr Byte kEsc = 0x1B;
constexpr Byte kBel = 0x07;
constexpr Byte kCtrlC = 0x03;
constexpr Byte kStringTerminatorFinal = '\\';  // ESC \ is ST
constexpr Byte kFirstNonAscii = 0x80;

constexpr bool IsParameter(Byte b) { return b >= 0x30 && b <= 0x3F; }
constexpr bool IsIntermediate(Byte b) { return b >= 0x20 && b <= 0x2F; }
constexpr bool IsFinal(Byte b) { return b >= 0x40 && b <= 0x7E; }
constexpr bool IsDigit(Byte b) { return b >= '0' && b <= '9'; }
// OSC, DCS, APC and PM: strings a terminal sends in answer to queries (colour,
// settings, clipboard), ended by BEL or ST. They are no keys. But ESC and one
// of these is also what Alt+], Alt+Shift+P, Alt+_ and Alt+^ send, so a string
// is taken as such only when all of it comes in one burst (one read), within
// kMaxStringBytes, with nothing in it a key could send but printable bytes.
constexpr bool IsStringIntroducer(Byte b) { return b == ']' || b == 'P' || b == '_' || b == '^'; }
constexpr std::size_t kMaxStringBytes = 512;
// Enter, Backspace, Ctrl+C ... are keys, never part of an answer.
constexpr bool IsControl(Byte b) { return b < 0x20 || b == 0x7F; }

// The length of the string body and its terminator at the start of `rest`,
// if `rest` holds all of it.
std::optional<std::size_t> CompleteStringLength(std::span<const Byte> rest) {
  const std::size_t limit = std::min(rest.size(), kMaxStringBytes);
  for (std::size_t i = 0; i < limit; ++i) {
    if (rest[i] == kBel) return i + 1;
    if (rest[i] == kEsc) {
      if (i + 1 < rest.size() && rest[i + 1] == kStringTerminatorFinal) return i + 2;
      return std::nullopt;
    }
    if (IsControl(rest[i])) return std::nullopt;
  }
  return std::nullopt;
}

// The UTF-8 lead bytes, how many bytes follow, and the range of the first of
// them; the later ones are 80-BF. The ranges leave out overlong forms,
// surrogates and code points past U+10FFFF.
struct Utf8Lead {
  Byte first;
  Byte last;
  int continuationBytes;
  Byte secondLowest;
  Byte secondHighest;
};

constexpr Byte kContinuationLowest = 0x80;
constexpr Byte kContinuationHighest = 0xBF;

constexpr auto kUtf8Leads = std::to_array<Utf8Lead>({
    {0xC2, 0xDF, 1, 0x80, 0xBF},
    {0xE0, 0xE0, 2, 0xA0, 0xBF},
    {0xE1, 0xEC, 2, 0x80, 0xBF},
    {0xED, 0xED, 2, 0x80, 0x9F},
    {0xEE, 0xEF, 2, 0x80, 0xBF},
    {0xF0, 0xF0, 3, 0x90, 0xBF},
    {0xF1, 0xF3, 3, 0x80, 0xBF},
    {0xF4, 0xF4, 3, 0x80, 0x8F},
});

// The mouse report after `ESC [ M`: button, column, row, each 32 or more.
constexpr int kMouseReportBytes = 3;
constexpr Byte kFirstMouseByte = 0x20;

// Parameter values are capped: no key has a number this big, and a run of
// digits cannot overflow.
constexpr int kParameterCap = 10000;

// The numeric parameters of a sequence: at most two (number;modifier), each
// possibly empty.
struct Parameters {
  std::optional<int> first;
  std::optional<int> second;
  int count = 0;
};

// Digits and ';' only; private markers ('<', '?', ...), ':' sub-parameters,
// intermediates and a third parameter make it no key.
std::optional<Parameters> ParseParameters(std::span<const Byte> bytes) {
  Parameters result;
  std::optional<int> current;
  int separators = 0;
  for (Byte b : bytes) {
    if (IsDigit(b)) {
      current = std::min(current.value_or(0) * 10 + (b - '0'), kParameterCap);
    } else if (b == ';' && separators == 0) {
      result.first = current;
      current.reset();
      ++separators;
    } else {
      return std::nullopt;
    }
  }
  if (separators == 0) {
    result.first = current;
  } else {
    result.second = current;
  }
  result.count = bytes.empty() ? 0 : separators + 1;
  return result;
}

// The modifier parameter m = 1 + bits; absent is none, and values outside
// 1-16 make the sequence no key.
std::optional<keys::Modifiers> ModifiersOf(std::optional<int> parameter) {
  constexpr int kHighest = 16;
  if (!parameter) return keys::Modifiers{0};
  if (*parameter < 1 || *parameter > kHighest) return std::nullopt;
  return static_cast<keys::Modifiers>(*parameter - 1);
}

// The letter forms carry no number, or 1 in front of the modifier.
bool IsNoNumber(std::optional<int> parameter) { return !parameter || *parameter == 1; }

}  // namespace

void KeyDecoder::Feed(std::span<const Byte> bytes, Millis now, std::vector<Key>& out) {
  Expire(now, out);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (state_ == State::kEscape && IsStringIntroducer(bytes[i])) {
      if (const auto length = CompleteStringLength(bytes.subspan(i + 1))) {
        Reset();
        i += *length;  // the string dropped whole, its terminator with it
        continue;
      }
    }
    Take(bytes[i], now, out);
  }
}

void KeyDecoder::Expire(Millis now, std::vector<Key>& out) {
  if (state_ != State::kGround && now - since_ >= kEscapeTimeout) ResolveHeld(out);
}

std::optional<KeyDecoder::Millis> KeyDecoder::Deadline() const {
  if (state_ == State::kGround) return std::nullopt;
  return since_ + kEscapeTimeout;
}

void KeyDecoder::Finish(std::vector<Key>& out) { ResolveHeld(out); }

void KeyDecoder::Take(Byte byte, Millis now, std::vector<Key>& out) {
  if (!Continue(byte, out)) Start(byte, now, out);
}

// Adds `byte` to what is held back; false if nothing is held back or `byte`
// cannot continue it (which is then resolved or dropped).
bool KeyDecoder::Continue(Byte byte, std::vector<Key>& out) {
  switch (state_) {
    case State::kGround:
      return false;
    case State::kEscape:
      if (byte == '[' || byte == 'O') {
        introducer_ = byte;
        state_ = State::kSequence;
      } else if (byte == kEsc) {
        state_ = State::kEscapeEscape;
      } else if (byte == kCtrlC) {
        // Ctrl+C is the break whatever came before it, Alt or Escape.
        out.push_back(keys::PlainKey(kEsc));
        Reset();
        return false;
      } else if (byte >= kFirstNonAscii) {
        // ESC + a character: there is no Alt code for it, so it is the character.
        Reset();
        StartUtf8(byte);
      } else {
        out.push_back(keys::AltKey(byte));
        Reset();
      }
      return true;
    case State::kEscapeEscape:
      if (byte == '[' || byte == 'O') {
        alt_ = true;
        introducer_ = byte;
        state_ = State::kSequence;
        return true;
      }
      out.push_back(keys::AltKey(kEsc));
      Reset();
      return false;
    case State::kSequence:
      return ContinueSequence(byte, out);
    case State::kLinux:
      if (!IsFinal(byte)) {
        Reset();
        return false;
      }
      CompleteSequence(byte, out);
      return true;
    case State::kMouse:
      // A report's bytes are never controls: `ESC [ M` before one was a key,
      // and a control byte amid one (Ctrl+C, Enter) breaks it off.
      if (byte < kFirstMouseByte) {
        if (bytesToCome_ == kMouseReportBytes) PushBareMouseOpener(out);
        Reset();
        return false;
      }
      if (--bytesToCome_ == 0) Reset();
      return true;
    case State::kUtf8:
      return ContinueUtf8(byte, out);
  }
  return false;
}

void KeyDecoder::Start(Byte byte, Millis now, std::vector<Key>& out) {
  since_ = now;
  if (byte == kEsc) {
    state_ = State::kEscape;
  } else if (byte >= kFirstNonAscii) {
    StartUtf8(byte);
  } else {
    out.push_back(keys::PlainKey(byte));
  }
}

// An invalid lead byte is dropped.
void KeyDecoder::StartUtf8(Byte lead) {
  for (const Utf8Lead& form : kUtf8Leads) {
    if (lead < form.first || lead > form.last) continue;
    state_ = State::kUtf8;
    bytesToCome_ = form.continuationBytes;
    codePoint_ = lead & (0x3Fu >> form.continuationBytes);
    nextLowest_ = form.secondLowest;
    nextHighest_ = form.secondHighest;
    return;
  }
}

bool KeyDecoder::ContinueUtf8(Byte byte, std::vector<Key>& out) {
  if (byte < nextLowest_ || byte > nextHighest_) {
    Reset();  // the character is broken off: dropped
    return false;
  }
  codePoint_ = (codePoint_ << 6) | (byte & 0x3Fu);
  nextLowest_ = kContinuationLowest;
  nextHighest_ = kContinuationHighest;
  if (--bytesToCome_ == 0) {
    if (const auto code = Cp852FromCodePoint(codePoint_)) out.push_back(Key{*code, 0});
    Reset();
  }
  return true;
}

bool KeyDecoder::ContinueSequence(Byte byte, std::vector<Key>& out) {
  const bool bare = parameterCount_ == 0 && !overlong_;
  if (bare && introducer_ == '[' && byte == '[') {
    state_ = State::kLinux;
    return true;
  }
  if (bare && introducer_ == '[' && byte == 'M') {
    state_ = State::kMouse;
    bytesToCome_ = kMouseReportBytes;
    return true;
  }
  const bool rxvtDollar = byte == '$' && introducer_ == '[' && !bare && digitsOnly_;
  if (IsFinal(byte) || rxvtDollar) {
    CompleteSequence(byte, out);
    return true;
  }
  if (IsParameter(byte) || IsIntermediate(byte)) {
    if (!IsDigit(byte)) digitsOnly_ = false;
    if (parameterCount_ < parameters_.size()) {
      parameters_[parameterCount_++] = byte;
    } else {
      overlong_ = true;  // dropped once its final byte comes
    }
    return true;
  }
  // A control byte, DEL or a non-ASCII byte breaks the sequence off. A bare
  // `ESC [` / `ESC O` was Alt+[ / Alt+O; a longer one is dropped.
  if (bare) out.push_back(keys::AltKey(introducer_));
  Reset();
  return false;
}

void KeyDecoder::CompleteSequence(Byte final, std::vector<Key>& out) {
  if (!overlong_) {
    if (const auto key = SequenceKey(final)) out.push_back(*key);
  }
  Reset();
}

std::optional<Key> KeyDecoder::SequenceKey(Byte final) const {
  using keys::Introducer;
  const auto parameters = ParseParameters(std::span(parameters_).first(parameterCount_));
  if (!parameters) return std::nullopt;
  const keys::Modifiers prefix = alt_ ? keys::kAlt : 0;

  auto lookUp = [&](Introducer introducer, Byte tableFinal, int number, keys::Modifiers implied,
                    std::optional<int> modifier) -> std::optional<Key> {
    const auto modifiers = ModifiersOf(modifier);
    if (!modifiers) return std::nullopt;
    return keys::SequenceKey(introducer, tableFinal, number,
                             static_cast<keys::Modifiers>(implied | *modifiers | prefix));
  };

  if (state_ == State::kLinux) {
    if (parameters->count != 0) return std::nullopt;
    return lookUp(Introducer::kLinux, final, 0, 0, std::nullopt);
  }
  if (introducer_ == 'O') {
    // Konsole puts the modifier alone in front of the final: SS3 2P.
    if (parameters->count == 1) return lookUp(Introducer::kSs3, final, 0, 0, parameters->first);
    if (!IsNoNumber(parameters->first)) return std::nullopt;
    return lookUp(Introducer::kSs3, final, 0, 0, parameters->second);
  }
  if (const auto tildeModifiers = keys::TildeFinalModifiers(final)) {
    if (!parameters->first) return std::nullopt;
    return lookUp(Introducer::kCsi, '~', *parameters->first, *tildeModifiers, parameters->second);
  }
  if (parameters->count == 0) {
    if (const auto key = lookUp(Introducer::kCsi, final, keys::kBare, 0, std::nullopt)) return key;
  }
  const int number = IsNoNumber(parameters->first) ? 0 : *parameters->first;
  return lookUp(Introducer::kCsi, final, number, 0, parameters->second);
}

// `ESC [ M` with no report after it: st's Ctrl+Delete.
void KeyDecoder::PushBareMouseOpener(std::vector<Key>& out) const {
  const keys::Modifiers prefix = alt_ ? keys::kAlt : 0;
  if (const auto key = keys::SequenceKey(keys::Introducer::kCsi, 'M', keys::kBare, prefix)) {
    out.push_back(*key);
  }
}

// Resolves what is held back as it stands, as when no more bytes come.
void KeyDecoder::ResolveHeld(std::vector<Key>& out) {
  const bool bare = parameterCount_ == 0 && !overlong_;
  if (state_ == State::kEscape) {
    out.push_back(keys::PlainKey(kEsc));
  } else if (state_ == State::kEscapeEscape) {
    out.push_back(keys::AltKey(kEsc));
  } else if (state_ == State::kSequence && bare) {
    out.push_back(keys::AltKey(introducer_));
  } else if (state_ == State::kMouse && bytesToCome_ == kMouseReportBytes) {
    PushBareMouseOpener(out);
  }
  Reset();
}

void KeyDecoder::Reset() {
  state_ = State::kGround;
  alt_ = false;
  introducer_ = 0;
  parameterCount_ = 0;
  overlong_ = false;
  digitsOnly_ = true;
  bytesToCome_ = 0;
  codePoint_ = 0;
}

}  // namespace console
