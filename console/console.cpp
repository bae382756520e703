#include "console/console.h"

#include <array>
#include <utility>

#include "console/char_codes.h"

namespace console {

namespace {

constexpr int kEnterLineLimit = 126;
constexpr Byte kLastScanLine = 7;
// The PC timer cannot make a tone this low or lower.
constexpr Word kHighestSilentHz = 18;

// Thrown to unwind the main flow after a break request.
struct ProgramEnd {
  int exitCode;
};

// The console of the program that is running; RunProgram owns it.
struct ConsoleState {
  explicit ConsoleState(Device& d) : device(d) {}
  Device& device;
  Screen screen;
};

ConsoleState* active = nullptr;

ConsoleState& Active() { return *active; }

void ShowScreen() {
  ConsoleState& console = Active();
  console.device.Show(console.screen, console.screen.TakeEvents());
}

// Waiting keys are discarded, "^C" and a line end are written, and the
// program ends with 255.
[[noreturn]] void TakeBreak() {
  ConsoleState& console = Active();
  console.device.DiscardKeys();
  console.screen.Write('^');
  console.screen.Write('C');
  console.screen.NewLine();
  throw ProgramEnd{kBreakExitCode};
}

void CheckBreakAfterWrite() {
  if (Active().device.BreakRequested()) TakeBreak();
}

Screen& TheScreen() { return Active().screen; }

}  // namespace

void ClearScreen() {
  TheScreen().Clear();
  CheckBreakAfterWrite();
}

void MoveCursor(Byte column, Byte row) { TheScreen().MoveCursor(column, row); }

Byte CursorColumn() { return TheScreen().CursorColumn(); }

void SetForeground(Byte color) {
  Screen& screen = TheScreen();
  const Byte blink = color >= 16 ? 0x80 : 0x00;
  screen.SetAttribute(static_cast<Byte>((screen.Attribute() & 0x70) | (color & 0x0F) | blink));
}

void SetBackground(Byte color) {
  Screen& screen = TheScreen();
  screen.SetAttribute(static_cast<Byte>((screen.Attribute() & 0x8F) | ((color & 0x07) << 4)));
}

void WriteText(ShortText text) {
  Screen& screen = TheScreen();
  for (int i = 0; i < text.Length(); ++i) screen.Write(text[i]);
  CheckBreakAfterWrite();
}

void WriteChar(Byte ch) {
  TheScreen().Write(ch);
  CheckBreakAfterWrite();
}

void WriteNumber(Word value) {
  std::array<Byte, 5> digits{};
  int count = 0;
  do {
    digits[static_cast<std::size_t>(count++)] = static_cast<Byte>('0' + value % 10);
    value = static_cast<Word>(value / 10);
  } while (value != 0);
  Screen& screen = TheScreen();
  while (count > 0) screen.Write(digits[static_cast<std::size_t>(--count)]);
  CheckBreakAfterWrite();
}

void EndLine() {
  TheScreen().NewLine();
  CheckBreakAfterWrite();
}

Byte ReadKeyCode() {
  ShowScreen();
  const KeyWait key = Active().device.WaitKey();
  if (key.breakRequested) TakeBreak();
  return key.code;
}

void WaitForEnter() {
  int echoed = 0;
  for (;;) {
    const Byte code = ReadKeyCode();
    if (code == kEnter) {
      EndLine();
      return;
    }
    if (code == 0) {
      ReadKeyCode();  // the scan code of a key without a character
    } else if (code == kBackspace) {
      if (echoed > 0) {
        WriteChar(kBackspace);
        WriteChar(kBlank);
        WriteChar(kBackspace);
        --echoed;
      }
    } else if (code >= kBlank && echoed < kEnterLineLimit) {
      WriteChar(code);
      ++echoed;
    }
  }
}

void Pause(Word ms) {
  if (ms == 0) return;
  ConsoleState& console = Active();
  console.device.Pause(std::chrono::milliseconds(ms), console.screen, console.screen.TakeEvents());
}

void StartTone(Word hz) {
  if (hz <= kHighestSilentHz) return;
  // What the tone goes with is on the screen before it sounds: opening the
  // sound device the first time may take a few milliseconds.
  ShowScreen();
  Active().device.StartTone(hz);
}

void StopTone() { Active().device.StopTone(); }

void SetCursorType(Byte firstLine, Byte lastLine) {
  const bool visible = firstLine <= lastLine && firstLine <= kLastScanLine;
  TheScreen().SetCursorShape(CursorShape{visible, firstLine, lastLine});
}

TimeOfDay ReadSystemTime() { return Active().device.LocalTime(); }

int RunProgram(Device& device, void (*mainFlow)()) {
  ConsoleState console(device);
  ConsoleState* const previous = std::exchange(active, &console);
  int exitCode = 0;
  try {
    mainFlow();
    if (device.BreakRequested()) TakeBreak();
  } catch (const ProgramEnd& end) {
    exitCode = end.exitCode;
  }
  ShowScreen();
  device.Finish(exitCode);
  active = previous;
  return exitCode;
}

}  // namespace console
