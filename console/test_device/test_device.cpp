/*
 * Plays a scripted console session on a virtual clock, without real waiting. The Type calls and
 * BreakAt set input with due times; WaitKey takes it and moves the clock forward to it, while
 * Pause adds its whole duration. Tones are stamped from the same clock, and keys, breaks, tones
 * and pauses share one log in the order they happen.
 */
#include "console/test_device/test_device.h"

#include <cstdint>
#include <numeric>

namespace console {

namespace {
constexpr std::int64_t kHundredthsPerDay = 8'640'000;
}

void TestDevice::Type(std::string_view keys) {
  for (char key : keys) TypeCode(static_cast<Byte>(key));
}

void TestDevice::TypeCode(Byte code) { TypeCodeAt(now_, code); }

void TestDevice::TypeExtended(Byte scanCode) {
  TypeCode(0);
  TypeCode(scanCode);
}

// Keys leave in the order queued, not by time: one due at 50 behind one due at 100 is read at 100.
void TestDevice::TypeCodeAt(Millis at, Byte code) { keys_.push_back({at, code}); }

void TestDevice::BreakAt(Millis at) { breakAt_ = at; }

TestDevice::Millis TestDevice::PauseTotal() const {
  return std::accumulate(pauses_.begin(), pauses_.end(), Millis{0});
}

std::string RowText(const Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= kColumns; ++column) {
    text.push_back(static_cast<char>(screen.At(column, row).ch));
  }
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string TestDevice::RowText(int row) const { return console::RowText(shown_, row); }

void TestDevice::Show(const Screen& screen, const ScreenEvents& events) {
  shown_ = screen;
  shownScreens_.push_back(screen);
  ++showCount_;
  bells_ += events.bells;
  scrolls_ += events.scrolls;
}

KeyWait TestDevice::WaitKey() {
  // A tie goes to the break, which stays set until DiscardKeys, so later waits can break again.
  const bool breakFirst = breakAt_ && (keys_.empty() || *breakAt_ <= keys_.front().at);
  if (breakFirst) {
    now_ = std::max(now_, *breakAt_);
    log_.push_back("break");
    return {true, 0};
  }
  if (keys_.empty()) {  // the script has ended: input closed
    log_.push_back("end of input");
    return {true, 0};
  }
  const ScriptedKey key = keys_.front();
  keys_.pop_front();
  now_ = std::max(now_, key.at);
  log_.push_back("key " + std::to_string(key.code));
  return {false, key.code};
}

bool TestDevice::BreakRequested() { return breakAt_ && *breakAt_ <= now_; }

void TestDevice::DiscardKeys() {
  keys_.clear();
  breakAt_.reset();
}

void TestDevice::StartTone(Word hz) {
  // Stores the running tone with its stop time, and logs a silence ahead of the new tone.
  if (toneOn_) StopTone();
  toneOn_ = Tone{hz, now_, now_};
  log_.push_back("tone " + std::to_string(hz));
}

void TestDevice::StopTone() {
  if (toneOn_) {
    toneOn_->stop = now_;
    tones_.push_back(*toneOn_);
    toneOn_.reset();
  }
  log_.push_back("silence");
}

void TestDevice::Pause(Millis duration, const Screen& screen, const ScreenEvents& events) {
  Show(screen, events);
  now_ += duration;
  pauses_.push_back(duration);
  log_.push_back("pause " + std::to_string(duration.count()));
}

TimeOfDay TestDevice::LocalTime() {
  // 64 bits: the virtual clock's milliseconds outgrow a 32-bit long.
  const std::int64_t start = startTime_.hour * std::int64_t{360000} +
                             startTime_.minute * std::int64_t{6000} +
                             startTime_.second * std::int64_t{100} + startTime_.hundredths;
  // Wraps at midnight: 23:59:59.50 plus 600 ms is 8639950 + 60, which leaves 10, or 00:00:00.10.
  const std::int64_t t = (start + now_.count() / 10) % kHundredthsPerDay;
  return TimeOfDay{static_cast<Word>(t / 360000), static_cast<Word>(t / 6000 % 60),
                   static_cast<Word>(t / 100 % 60), static_cast<Word>(t % 100)};
}

void TestDevice::Finish(int exitCode) { exitCode_ = exitCode; }

}  // namespace console
