// The least a console program does: one line of cells written with the
// classic console API, then a key read. The driver's own check, and the
// figures' yardstick for starting a console program under Wine.

#include <windows.h>

int wmain() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  const wchar_t text[] = L"Gotowe: \u0105\u0142";
  CHAR_INFO cells[sizeof text / sizeof text[0] - 1];
  for (unsigned i = 0; i < sizeof cells / sizeof cells[0]; ++i) {
    cells[i].Char.UnicodeChar = text[i];
    cells[i].Attributes = 0x1E;
  }
  const COORD size{static_cast<SHORT>(sizeof cells / sizeof cells[0]), 1};
  SMALL_RECT region{0, 0, static_cast<SHORT>(size.X - 1), 0};
  WriteConsoleOutputW(out, cells, size, COORD{0, 0}, &region);
  SetConsoleMode(in, 0);
  INPUT_RECORD record{};
  DWORD read = 0;
  while (ReadConsoleInputW(in, &record, 1, &read)) {
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        record.Event.KeyEvent.uChar.UnicodeChar != 0) {
      return record.Event.KeyEvent.uChar.UnicodeChar;
    }
  }
  return 1;
}
