#include "console/windows/windows_console_device.h"

#include <mmsystem.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "console/cell_spans.h"
#include "console/console.h"
#include "console/cp852.h"
#include "console/protocol/key_records.h"
#include "console/windows/run_on_windows_console.h"

namespace console {

namespace {

using namespace std::chrono_literals;

// Not in every SDK's headers: a timer that ends within a fraction of a
// millisecond rather than on the system's timer tick.
constexpr DWORD kHighResolutionTimer = 0x00000002;
constexpr DWORD kReadRecords = 128;
// What a process killed by the console's close ends with.
constexpr UINT kClosedExitCode = 0xC000013A;
// A tone that starts this soon after the last one stopped (a key typed
// ahead) starts where that one ended: the sound card still plays it, and
// the program's thread, a little behind after the key's echo, catches up
// instead of falling further behind the sound at every key.
constexpr auto kFollowsWithin = std::chrono::milliseconds(30);
// A pause's timer is set this far ahead of its end: Wine's server ends
// timed waits on whole milliseconds and a little after, so the wait wakes
// before the end and the rest is slept precisely.
constexpr auto kWakeEarly = std::chrono::microseconds(1500);
// The last stretch of a pause is spun, yielding the processor: a short
// sleep may end this much late.
constexpr auto kSpinWithin = std::chrono::microseconds(200);

// What the control handler, on a thread of the console's, hands to the
// program's thread: a break, and an event that ends the waits for it.
struct ControlState {
  std::atomic<bool> breakRaised{false};
  HANDLE breakEvent = nullptr;
};

std::atomic<ControlState*> control{nullptr};

BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (ControlState* state = control.load()) {
        state->breakRaised.store(true);
        SetEvent(state->breakEvent);
      }
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The window is going: the program ends now, the sound output with it.
      TerminateProcess(GetCurrentProcess(), kClosedExitCode);
      return TRUE;
    default:
      return FALSE;
  }
}

ControlState controlState;

HANDLE OpenConsoleFile(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// The console was made for this process (a double click, a start with a
// console of its own) when no other process is attached to it. Asked once,
// at the start: a process that attaches later (a tool reading the window)
// changes nothing.
bool ConsoleIsOwn() {
  std::array<DWORD, 2> processes{};
  return GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size())) == 1;
}


std::wstring ProgramName() {
  std::array<wchar_t, MAX_PATH> path{};
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  std::wstring name(path.data(), length);
  name.erase(0, name.find_last_of(L"\\/") + 1);
  if (name.size() > 4 && name.ends_with(L".exe")) name.resize(name.size() - 4);
  return name;
}

using NtDelayExecution = LONG(NTAPI*)(BOOLEAN, PLARGE_INTEGER);

// ntdll's sleep in 100-ns units, not rounded to whole milliseconds as
// Sleep's argument is; Sleep where there is none.
NtDelayExecution FindPreciseSleep() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return nullptr;
  return reinterpret_cast<NtDelayExecution>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "NtDelayExecution")));
}

LARGE_INTEGER RelativeDue(std::chrono::steady_clock::duration wait) {
  // Negative: relative, in 100-ns units.
  const auto ticks = std::chrono::duration_cast<std::chrono::duration<LONGLONG, std::ratio<1, 10'000'000>>>(wait);
  LARGE_INTEGER due;
  due.QuadPart = -std::max<LONGLONG>(1, ticks.count());
  return due;
}

}  // namespace

WindowsConsoleDevice::WindowsConsoleDevice()
    : in_(OpenConsoleFile(L"CONIN$")), out_(OpenConsoleFile(L"CONOUT$")) {
  controlState.breakRaised.store(false);
  if (controlState.breakEvent == nullptr) {
    // Reset by the wait it ends.
    controlState.breakEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  ResetEvent(controlState.breakEvent);
  control.store(&controlState);
  SetConsoleCtrlHandler(OnControl, TRUE);

  timer_ = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
  if (timer_ == nullptr) timer_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
  // Short sleeps end on the system's tick: 1 ms for the program's life.
  timerPeriodRaised_ = timeBeginPeriod(1) == TIMERR_NOERROR;
  preciseSleep_ = FindPreciseSleep();

  if (GetConsoleMode(in_, &savedInputMode_) != 0) {
    inputModeSaved_ = true;
    // Keys as records, Ctrl+C among them; no line editing, echo, mouse or
    // window events. Quick edit stays as the user set it.
    SetConsoleMode(in_, ENABLE_EXTENDED_FLAGS | (savedInputMode_ & ENABLE_QUICK_EDIT_MODE));
  }
  ownConsole_ = ConsoleIsOwn();
  if (ownConsole_) {
    SetUpOwnWindow();
  } else {
    SetUpSharedWindow();
  }
  // Its sound device opens on the worker while the first screen shows.
  speaker_ = OpenWaveOutSpeaker();
}

WindowsConsoleDevice::~WindowsConsoleDevice() {
  if (!finished_) GiveBack();
  control.store(nullptr);
  SetConsoleCtrlHandler(OnControl, FALSE);
  if (timer_ != nullptr) CloseHandle(timer_);
  if (timerPeriodRaised_) timeEndPeriod(1);
  if (in_ != INVALID_HANDLE_VALUE) CloseHandle(in_);
  if (out_ != INVALID_HANDLE_VALUE) CloseHandle(out_);
}

// A console of its own (double-clicked): the window and its buffer 80x25,
// the grid filling it.
void WindowsConsoleDevice::SetUpOwnWindow() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(out_, &info) == 0) return;
  // The window must fit the buffer at every step: shrink it first.
  SMALL_RECT window{0, 0, static_cast<SHORT>(std::min<int>(info.srWindow.Right - info.srWindow.Left, kColumns - 1)),
                    static_cast<SHORT>(std::min<int>(info.srWindow.Bottom - info.srWindow.Top, kRows - 1))};
  SetConsoleWindowInfo(out_, TRUE, &window);
  SetConsoleScreenBufferSize(out_, COORD{kColumns, kRows});
  window = SMALL_RECT{0, 0, kColumns - 1, kRows - 1};
  SetConsoleWindowInfo(out_, TRUE, &window);
  origin_ = COORD{0, 0};
}

// A console shared with the shell that started the program: the grid goes
// below what the shell showed, at the top of the window, as a terminal's
// `clear` leaves it; the buffer scrolls up if it lacks the rows.
void WindowsConsoleDevice::SetUpSharedWindow() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(out_, &info) == 0) return;
  COORD size = info.dwSize;
  if (size.X < kColumns || size.Y < kRows) {
    size = COORD{std::max<SHORT>(size.X, kColumns), std::max<SHORT>(size.Y, kRows)};
    SetConsoleScreenBufferSize(out_, size);
  }
  const SHORT windowRows = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
  const SHORT windowColumns = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
  const SHORT rows = std::min<SHORT>(std::max<SHORT>(kRows, windowRows), size.Y);
  SHORT top = static_cast<SHORT>(info.dwCursorPosition.Y + (info.dwCursorPosition.X > 0 ? 1 : 0));
  if (top + rows > size.Y) {
    const SHORT shortfall = static_cast<SHORT>(top + rows - size.Y);
    const SMALL_RECT all{0, 0, static_cast<SHORT>(size.X - 1), static_cast<SHORT>(size.Y - 1)};
    CHAR_INFO blank{};
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = info.wAttributes;
    ScrollConsoleScreenBufferW(out_, &all, nullptr, COORD{0, static_cast<SHORT>(-shortfall)}, &blank);
    top = static_cast<SHORT>(top - shortfall);
  }
  origin_ = COORD{0, top};
  const SMALL_RECT window{0, top, static_cast<SHORT>(std::min(windowColumns, size.X) - 1),
                          static_cast<SHORT>(top + std::min(windowRows, rows) - 1)};
  SetConsoleWindowInfo(out_, TRUE, &window);
  BlankRows(top, rows, info.wAttributes);
}

void WindowsConsoleDevice::BlankRows(SHORT top, SHORT count, WORD attribute) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(out_, &info) == 0) return;
  const auto cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(count);
  DWORD written = 0;
  FillConsoleOutputCharacterW(out_, L' ', cells, COORD{0, top}, &written);
  FillConsoleOutputAttribute(out_, attribute, cells, COORD{0, top}, &written);
}

void WindowsConsoleDevice::Show(const Screen& screen, const ScreenEvents& /*events*/) {
  Attend();
  WriteChangedCells(screen);
  ShapeCursor(screen.Cursor());
  PlaceCursor(screen, /*follow=*/false);
  shown_ = screen;
  drawn_ = true;
}

// Each row's changed cells, from the first to the last, in one write.
void WindowsConsoleDevice::WriteChangedCells(const Screen& screen) {
  std::array<CHAR_INFO, kColumns> cells{};
  for (const CellSpan& span : ChangedSpans(drawn_ ? &shown_ : nullptr, screen)) {
    for (int column = span.first; column <= span.last; ++column) {
      const Cell& cell = screen.At(column, span.row);
      CHAR_INFO& out = cells[static_cast<std::size_t>(column - span.first)];
      out.Char.UnicodeChar = static_cast<WCHAR>(GlyphOf(cell.ch));
      out.Attributes = cell.attribute;
    }
    const auto top = static_cast<SHORT>(origin_.Y + span.row - 1);
    SMALL_RECT region{static_cast<SHORT>(origin_.X + span.first - 1), top,
                      static_cast<SHORT>(origin_.X + span.last - 1), top};
    WriteConsoleOutputW(out_, cells.data(), COORD{static_cast<SHORT>(span.last - span.first + 1), 1},
                        COORD{0, 0}, &region);
  }
}

void WindowsConsoleDevice::ShapeCursor(const CursorShape& shape) {
  if (shownCursor_ == shape) return;
  const CONSOLE_CURSOR_INFO info{static_cast<DWORD>(CursorPercent(shape)), shape.visible ? TRUE : FALSE};
  SetConsoleCursorInfo(out_, &info);
  shownCursor_ = shape;
}

void WindowsConsoleDevice::PlaceCursor(const Screen& screen, bool follow) {
  const COORD place{static_cast<SHORT>(origin_.X + screen.CursorColumn() - 1),
                    static_cast<SHORT>(origin_.Y + screen.CursorRow() - 1)};
  // Each console call is a round trip to the console's process: a cursor
  // already there is left alone while the program draws.
  const bool placed = placedCursor_ && placedCursor_->X == place.X && placedCursor_->Y == place.Y;
  if (!follow && placed) return;
  if (!follow) {
    // Placing the cursor outside the window would move the window: while the
    // program draws, a window smaller than the grid stays where it is.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(out_, &info) == 0) return;
    const SMALL_RECT& window = info.srWindow;
    if (place.X < window.Left || place.X > window.Right || place.Y < window.Top ||
        place.Y > window.Bottom) {
      return;
    }
  }
  if (SetConsoleCursorPosition(out_, place) != 0) placedCursor_ = place;
}

KeyWait WindowsConsoleDevice::WaitKey() {
  toneSchedule_.Forget();
  if (Sounding()) speaker_->SoundOn();  // until a StopTone nobody can foresee
  if (drawn_) PlaceCursor(shown_, /*follow=*/true);
  for (;;) {
    Attend();
    if (const std::optional<KeyWait> key = queue_.Next()) return *key;
    WaitUntil(std::nullopt);
    ReadInput();
  }
}

bool WindowsConsoleDevice::BreakRequested() {
  if (Sounding()) speaker_->SoundOn();
  ReadInput();
  Attend();
  return queue_.BreakRequested();
}

void WindowsConsoleDevice::DiscardKeys() {
  queue_.Discard();
  FlushConsoleInputBuffer(in_);
}

void WindowsConsoleDevice::StartTone(Word hz) {
  const Clock::time_point now = Clock::now();
  const bool followsLastTone = lastToneEnd_ && now - *lastToneEnd_ <= kFollowsWithin;
  const Clock::time_point start = followsLastTone ? *lastToneEnd_ : now;
  speaker_->Start(hz, start);
  // The pauses count from the tone's start, also where a key wait between
  // has ended the schedule.
  toneSchedule_.ToneStarts(start, /*followsLastTone=*/false);
}

void WindowsConsoleDevice::StopTone() {
  if (!Sounding()) return;
  lastToneEnd_ = toneSchedule_.ToneEnd(Clock::now());
  speaker_->Stop(*lastToneEnd_);
}

void WindowsConsoleDevice::Pause(std::chrono::milliseconds duration, const Screen& screen,
                                 const ScreenEvents& events) {
  const Clock::time_point deadline = toneSchedule_.PauseEnd(Clock::now(), duration, Sounding());
  if (Sounding()) speaker_->SoundThrough(deadline);
  Show(screen, events);
  for (;;) {
    Attend();
    if (deadline - Clock::now() <= kWakeEarly) break;
    // Keys typed meanwhile are read as they come.
    if (WaitUntil(deadline - kWakeEarly)) ReadInput();
  }
  // Keys and breaks of the last stretch are taken at the next wait or write.
  SleepPreciselyUntil(deadline);
  Attend();
  if (Sounding()) toneSchedule_.PauseEnded(deadline);
}

void WindowsConsoleDevice::SleepPreciselyUntil(Clock::time_point deadline) const {
  for (;;) {
    const Clock::duration left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return;
    if (left > kSpinWithin && preciseSleep_ != nullptr) {
      LARGE_INTEGER due = RelativeDue(left - kSpinWithin);
      preciseSleep_(FALSE, &due);
    } else {
      SwitchToThread();
    }
  }
}

TimeOfDay WindowsConsoleDevice::LocalTime() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return TimeOfDay{now.wHour, now.wMinute, now.wSecond, static_cast<Word>(now.wMilliseconds / 10)};
}

void WindowsConsoleDevice::Finish(int exitCode) {
  // A break ends at once, not after the last click.
  if (exitCode != 0 && speaker_) speaker_->CutShort();
  if (Sounding()) speaker_->Stop(Clock::now());
  if (drawn_) PlaceCursor(shown_, /*follow=*/true);
  if (ownConsole_) KeepWindowOpen();
  GiveBack();
}

// A window of its own would vanish with the program: it stays, the grid as
// the program left it, until a key is pressed.
void WindowsConsoleDevice::KeepWindowOpen() {
  const std::wstring title = KeptWindowTitle(ProgramName());
  SetConsoleTitleW(title.c_str());
  FlushConsoleInputBuffer(in_);
  const std::array<HANDLE, 2> handles{in_, controlState.breakEvent};
  for (;;) {
    INPUT_RECORD record{};
    DWORD count = 0;
    if (GetNumberOfConsoleInputEvents(in_, &count) != 0 && count > 0) {
      if (ReadConsoleInputW(in_, &record, 1, &count) == 0) return;
      if (count == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != 0) {
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        const KeyRecord keyRecord{true, key.wVirtualScanCode, key.uChar.UnicodeChar, key.dwControlKeyState};
        if (BiosKeyOf(keyRecord)) return;
      }
      continue;
    }
    if (controlState.breakRaised.exchange(false)) return;
    if (WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE) ==
        WAIT_FAILED) {
      return;
    }
  }
}

void WindowsConsoleDevice::GiveBack() {
  if (finished_) return;
  finished_ = true;
  if (inputModeSaved_) SetConsoleMode(in_, savedInputMode_);
}

void WindowsConsoleDevice::Attend() {
  // The event resets itself when it ends a wait; one still set from a break
  // taken here ends the next wait early, which then goes on.
  if (controlState.breakRaised.exchange(false)) queue_.RequestBreak();
}

bool WindowsConsoleDevice::WaitUntil(std::optional<Clock::time_point> until) {
  std::vector<HANDLE> handles{controlState.breakEvent};
  // A full queue is not added to: the console holds the rest.
  const bool readsInput = queue_.Room() > 0;
  if (readsInput) handles.push_back(in_);
  DWORD timeout = INFINITE;
  if (until) {
    const Clock::duration wait = *until - Clock::now();
    if (wait <= Clock::duration::zero()) return false;
    if (timer_ != nullptr) {
      const LARGE_INTEGER due = RelativeDue(wait);
      SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE);
      handles.push_back(timer_);
    } else {
      timeout = static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
    }
  }
  const DWORD woken =
      WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
  // A one-shot timer that ended the wait needs no cancel.
  const bool timerEnded = timer_ != nullptr && woken == WAIT_OBJECT_0 + handles.size() - 1;
  if (until && timer_ != nullptr && !timerEnded) CancelWaitableTimer(timer_);
  return woken == WAIT_FAILED || (readsInput && woken == WAIT_OBJECT_0 + 1);
}

// Reads the records that have come, as far as the queue has room, without
// waiting; key records become BIOS codes, the rest are dropped.
void WindowsConsoleDevice::ReadInput() {
  std::array<INPUT_RECORD, kReadRecords> records{};
  while (queue_.Room() > 0) {
    DWORD pending = 0;
    if (GetNumberOfConsoleInputEvents(in_, &pending) == 0 || pending == 0) return;
    DWORD count = 0;
    const DWORD wanted = std::min<DWORD>({pending, kReadRecords, static_cast<DWORD>(queue_.Room())});
    if (ReadConsoleInputW(in_, records.data(), wanted, &count) == 0 || count == 0) return;
    std::vector<Key> keys;
    for (DWORD i = 0; i < count; ++i) {
      const INPUT_RECORD& record = records[i];
      if (record.EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
      const KeyRecord keyRecord{key.bKeyDown != 0, key.wVirtualScanCode, key.uChar.UnicodeChar,
                                key.dwControlKeyState};
      if (const std::optional<Key> bios = keyRecords_.Read(keyRecord)) {
        keys.insert(keys.end(), std::max<WORD>(key.wRepeatCount, 1), *bios);
      }
    }
    queue_.Add(keys);
  }
}

bool WindowsConsoleDevice::Sounding() const { return speaker_ && speaker_->Sounding(); }

std::wstring KeptWindowTitle(std::wstring_view program) {
  return std::wstring(program) + L" - press a key to close this window";
}

int RunOnWindowsConsole(void (*mainFlow)()) {
  WindowsConsoleDevice device;
  return RunProgram(device, mainFlow);
}

}  // namespace console
