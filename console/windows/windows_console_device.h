#pragma once

#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>

#include "console/device.h"
#include "console/protocol/key_queue.h"
#include "console/protocol/key_records.h"
#include "console/tones/tone_schedule.h"
#include "console/windows/wave_out_speaker.h"

namespace console {

// The console's device on a Windows console: the grid's cells written into
// the screen buffer with their glyphs and attributes as they are, the cursor
// placed and shaped through the console, keys read as key records, tones on
// the sound card, pauses on a high-resolution waitable timer. Ctrl+C (typed,
// or raised through the control handler) and Ctrl+Break are the break;
// closing the window ends the program at once.
class WindowsConsoleDevice final : public Device {
 public:
  WindowsConsoleDevice();
  // Gives the console its input mode back if Finish has not.
  ~WindowsConsoleDevice() override;
  WindowsConsoleDevice(const WindowsConsoleDevice&) = delete;
  WindowsConsoleDevice& operator=(const WindowsConsoleDevice&) = delete;

  void Show(const Screen& screen, const ScreenEvents& events) override;
  KeyWait WaitKey() override;
  bool BreakRequested() override;
  void DiscardKeys() override;
  void StartTone(Word hz) override;
  void StopTone() override;
  void Pause(std::chrono::milliseconds duration, const Screen& screen,
             const ScreenEvents& events) override;
  TimeOfDay LocalTime() override;
  void Finish(int exitCode) override;

 private:
  using Clock = std::chrono::steady_clock;

  void SetUpOwnWindow();
  void SetUpSharedWindow();
  void BlankRows(SHORT top, SHORT count, WORD attribute);
  void WriteChangedCells(const Screen& screen);
  void ShapeCursor(const CursorShape& shape);
  // Puts the console's cursor on the grid's; the window follows it when it
  // does not show it, so only waits and the end call this with `follow`.
  void PlaceCursor(const Screen& screen, bool follow);
  void KeepWindowOpen();
  void GiveBack();

  // Takes a break raised through the control handler into the queue.
  void Attend();
  // Waits until `until` (for ever without it), ending early when key records
  // come while the queue has room, or a break is raised. True when key
  // records may have come.
  bool WaitUntil(std::optional<Clock::time_point> until);
  // The end of a pause, to within a fraction of a millisecond: short sleeps
  // that end on time, then a spin of the last stretch.
  void SleepPreciselyUntil(Clock::time_point deadline) const;
  void ReadInput();
  bool Sounding() const;

  HANDLE in_;
  HANDLE out_;
  DWORD savedInputMode_ = 0;
  bool inputModeSaved_ = false;
  bool ownConsole_ = false;
  COORD origin_{0, 0};  // the buffer cell of the grid's column 1, row 1
  HANDLE timer_ = nullptr;
  bool timerPeriodRaised_ = false;
  LONG(NTAPI* preciseSleep_)(BOOLEAN, PLARGE_INTEGER) = nullptr;
  KeyQueue queue_{false};
  // Keeps, between reads, whether a code is being typed on the keypad.
  KeyRecordReader keyRecords_;
  Screen shown_;  // what the buffer holds of the grid
  bool drawn_ = false;
  std::optional<CursorShape> shownCursor_;
  std::optional<COORD> placedCursor_;  // where the console's cursor was put
  std::unique_ptr<Speaker> speaker_;  // opened with the device
  // The pauses a tone sounds through, and its stop, count from the tone's
  // start and then from where each pause was due.
  ToneSchedule<Clock::time_point> toneSchedule_;
  std::optional<Clock::time_point> lastToneEnd_;  // where the last tone stopped
  bool finished_ = false;
};

}  // namespace console
