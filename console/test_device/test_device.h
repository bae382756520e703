#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/device.h"

namespace console {

// Text of one row of `screen`, columns 1-80, with trailing blanks removed.
std::string RowText(const Screen& screen, int row);

// A device for tests: shows into an in-memory screen, takes keys from a script
// (each may arrive at a set virtual time), runs a virtual clock so that pauses
// cost no real time, and logs tones and pauses.
class TestDevice final : public Device {
 public:
  using Millis = std::chrono::milliseconds;

  struct Tone {
    Word hz;
    Millis start;
    Millis stop;
  };

  // Keys typed ahead, available from now on.
  void Type(std::string_view keys);
  void TypeCode(Byte code);
  // A key without a character code: 0, then its scan code.
  void TypeExtended(Byte scanCode);
  // A key that arrives when the virtual clock reaches `at`.
  void TypeCodeAt(Millis at, Byte code);
  // Ctrl+Break pressed at virtual time `at`.
  void BreakAt(Millis at);
  // The time of day at virtual time 0.
  void SetStartTime(TimeOfDay start) { startTime_ = start; }

  Millis Now() const { return now_; }
  // The screen as last shown, and its cursor.
  const Screen& Shown() const { return shown_; }
  int ShowCount() const { return showCount_; }
  // Every screen shown, in order: one before each wait and one at the end.
  const std::vector<Screen>& ShownScreens() const { return shownScreens_; }
  int Bells() const { return bells_; }
  int Scrolls() const { return scrolls_; }
  const std::vector<Tone>& Tones() const { return tones_; }
  const std::vector<Millis>& Pauses() const { return pauses_; }
  Millis PauseTotal() const;
  // Side effects in order, one line each: "tone 40", "pause 40", "silence",
  // "key 97", "break".
  const std::vector<std::string>& Log() const { return log_; }
  std::optional<int> ExitCode() const { return exitCode_; }
  int KeysLeft() const { return static_cast<int>(keys_.size()); }

  // Text of one shown row, columns 1-80, with trailing blanks removed.
  std::string RowText(int row) const;

  void Show(const Screen& screen, const ScreenEvents& events) override;
  KeyWait WaitKey() override;
  bool BreakRequested() override;
  void DiscardKeys() override;
  void StartTone(Word hz) override;
  void StopTone() override;
  void Pause(Millis duration, const Screen& screen, const ScreenEvents& events) override;
  TimeOfDay LocalTime() override;
  void Finish(int exitCode) override;

 private:
  struct ScriptedKey {
    Millis at;
    Byte code;
  };

  std::deque<ScriptedKey> keys_;
  std::optional<Millis> breakAt_;
  Millis now_{0};
  TimeOfDay startTime_{};
  Screen shown_;
  std::vector<Screen> shownScreens_;
  int showCount_ = 0;
  int bells_ = 0;
  int scrolls_ = 0;
  std::optional<Tone> toneOn_;
  std::vector<Tone> tones_;
  std::vector<Millis> pauses_;
  std::vector<std::string> log_;
  std::optional<int> exitCode_;
};

}  // namespace console
