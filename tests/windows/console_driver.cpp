// Drives one console program on a console of its own, for the Windows
// console suite (run under Wine by run_windows.sh):
//
//   console_driver [--at-once] PROGRAM [ARGUMENT...]
//
// Starts PROGRAM with a new console and no window, attaches to that console
// once PROGRAM idles (at once with --at-once, which PROGRAM then finds
// shared, as a shell's) and reads commands on standard input, one a line:
//   wait TEXT            until a row of the window shows TEXT (UTF-8)
//   wait_at ROW COL TEXT until row ROW shows TEXT from column COL
//   wait_gone TEXT       until no row shows TEXT
//   wait_file PATH TEXT  until the file PATH holds TEXT
//   key NAME             presses the key NAME as the keyboard does (key_records.h)
//   type TEXT            presses the keys that type TEXT
//   ctrl_c               raises the console's Ctrl+C event for its processes
//   sleep MS
//   dump                 prints the window: "@@screen", the buffer and window
//                        sizes, the cursor, then a line a row of GLYPH.ATTR cells
//   frames_at ROW COL TEXT
//                        prints every different window seen (a dump each, as
//                        often as it can read one) until row ROW shows TEXT
//                        from column COL
//   title                prints "@@title TEXT"
//   elapsed              prints "@@elapsed MS", the time since PROGRAM was started
//   wait_end             until PROGRAM has ended ("@@exit CODE") or keeps its
//                        window with a title of its own ("@@kept TITLE")
//   wait_exit MS         prints "@@exit CODE", or "@@exit none" when PROGRAM
//                        is still running after MS milliseconds
// A wait gives up after 30 s with "@@timeout" and the window's dump; the
// driver then ends PROGRAM and exits 3.

#include <windows.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/windows/key_records.h"

namespace {

constexpr DWORD kWaitLimitMs = 30000;
constexpr DWORD kPollMs = 5;
constexpr int kTimedOut = 3;

// The time in 100 ns units, finer than GetTickCount64's.
ULONGLONG Now() {
  FILETIME time;
  GetSystemTimePreciseAsFileTime(&time);
  return (ULONGLONG{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                      length);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                      nullptr, nullptr);
  return utf8;
}

// What the console's window shows: its cells, row by row, and the cursor
// (column and row counted from the window's top left, from 1).
struct Window {
  COORD bufferSize{};
  SMALL_RECT rect{};
  std::vector<CHAR_INFO> cells;
  int cursorColumn = 0;
  int cursorRow = 0;
  CONSOLE_CURSOR_INFO cursor{};

  int Columns() const { return rect.Right - rect.Left + 1; }
  int Rows() const { return rect.Bottom - rect.Top + 1; }
  std::wstring RowText(int row) const {
    std::wstring text;
    for (int column = 0; column < Columns(); ++column) {
      text += cells[static_cast<std::size_t>(row * Columns() + column)].Char.UnicodeChar;
    }
    return text;
  }
  bool SameAs(const Window& other) const {
    if (cursorColumn != other.cursorColumn || cursorRow != other.cursorRow ||
        cursor.bVisible != other.cursor.bVisible || cursor.dwSize != other.cursor.dwSize ||
        cells.size() != other.cells.size()) {
      return false;
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].Char.UnicodeChar != other.cells[i].Char.UnicodeChar ||
          cells[i].Attributes != other.cells[i].Attributes) {
        return false;
      }
    }
    return true;
  }
};

// The active screen buffer, opened afresh: a program may have made another
// one active since the last look.
std::optional<Window> ReadWindow() {
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return std::nullopt;
  Window window;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  bool ok = GetConsoleScreenBufferInfo(out, &info) && GetConsoleCursorInfo(out, &window.cursor);
  if (ok) {
    window.bufferSize = info.dwSize;
    window.rect = info.srWindow;
    window.cursorColumn = info.dwCursorPosition.X - info.srWindow.Left + 1;
    window.cursorRow = info.dwCursorPosition.Y - info.srWindow.Top + 1;
    const COORD size{static_cast<SHORT>(window.Columns()), static_cast<SHORT>(window.Rows())};
    window.cells.resize(static_cast<std::size_t>(size.X * size.Y));
    SMALL_RECT region = info.srWindow;
    ok = ReadConsoleOutputW(out, window.cells.data(), size, COORD{0, 0}, &region);
  }
  CloseHandle(out);
  if (!ok) return std::nullopt;
  return window;
}

void PrintWindow(const Window& window) {
  std::ostringstream text;
  text << "@@screen buffer " << window.bufferSize.X << "x" << window.bufferSize.Y << " window "
       << window.Columns() << "x" << window.Rows() << " at " << window.rect.Left << ","
       << window.rect.Top << "\n";
  text << "@@cursor " << window.cursorColumn << " " << window.cursorRow << " "
       << (window.cursor.bVisible ? "shown" : "hidden") << " " << window.cursor.dwSize << "\n";
  char cell[16];
  for (int row = 0; row < window.Rows(); ++row) {
    for (int column = 0; column < window.Columns(); ++column) {
      const CHAR_INFO& info = window.cells[static_cast<std::size_t>(row * window.Columns() + column)];
      std::snprintf(cell, sizeof cell, "%s%04x.%02x", column == 0 ? "" : " ",
                    static_cast<unsigned>(info.Char.UnicodeChar),
                    static_cast<unsigned>(info.Attributes & 0xFF));
      text << cell;
    }
    text << "\n";
  }
  text << "@@end\n";
  std::cout << text.str() << std::flush;
}

class Driver {
 public:
  Driver(HANDLE process, HANDLE input, ULONGLONG startedAt)
      : process_(process), input_(input), startTitle_(TitleNow()), startedAt_(startedAt) {}

  // Runs the commands on standard input; the driver's exit code.
  int Run() {
    for (std::string line; std::getline(std::cin, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      const std::size_t space = line.find(' ');
      const std::string command = line.substr(0, space);
      const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
      if (!Perform(command, argument)) return TimedOut();
    }
    return 0;
  }

 private:
  bool Perform(const std::string& command, const std::string& argument) {
    if (command == "wait") return WaitFor([&](const Window& w) { return Shows(w, argument); });
    if (command == "wait_gone") {
      return WaitFor([&](const Window& w) { return !Shows(w, argument); });
    }
    if (command == "wait_at") return WaitFor(ShowsAt(argument));
    if (command == "frames_at") return FramesUntil(ShowsAt(argument));
    if (command == "wait_end") return WaitEnd();
    if (command == "wait_file") return WaitFile(argument);
    if (command == "key") return Press(argument);
    if (command == "type") return TypeText(argument);
    if (command == "ctrl_c") {
      GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
      return true;
    }
    if (command == "sleep") {
      Sleep(static_cast<DWORD>(std::stoul(argument)));
      return true;
    }
    if (command == "dump") return Dump();
    if (command == "title") return Title();
    if (command == "elapsed") {
      std::cout << "@@elapsed " << static_cast<double>(Now() - startedAt_) / 1e4 << std::endl;
      return true;
    }
    if (command == "wait_exit") return WaitExit(static_cast<DWORD>(std::stoul(argument)));
    std::cout << "@@unknown command " << command << std::endl;
    return false;
  }

  static bool Shows(const Window& window, const std::string& text) {
    const std::wstring wanted = Widen(text);
    for (int row = 0; row < window.Rows(); ++row) {
      if (window.RowText(row).find(wanted) != std::wstring::npos) return true;
    }
    return false;
  }

  // "ROW COL TEXT": whether a window shows TEXT on row ROW from column COL.
  static std::function<bool(const Window&)> ShowsAt(const std::string& argument) {
    std::istringstream in(argument);
    int row = 0, column = 0;
    in >> row >> column;
    std::string text;
    std::getline(in >> std::ws, text);
    return [row, column, wanted = Widen(text)](const Window& w) {
      return row >= 1 && row <= w.Rows() && column >= 1 &&
             w.RowText(row - 1).compare(static_cast<std::size_t>(column - 1), wanted.size(),
                                        wanted) == 0;
    };
  }

  // "PATH TEXT" (PATH without spaces).
  static bool WaitFile(const std::string& argument) {
    const std::size_t space = argument.find(' ');
    const std::wstring path = Widen(argument.substr(0, space));
    const std::string wanted = space == std::string::npos ? "" : argument.substr(space + 1);
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() - start < kWaitLimitMs) {
      if (FileText(path).find(wanted) != std::string::npos) return true;
      Sleep(kPollMs);
    }
    return false;
  }

  static std::string FileText(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    std::string text;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) text.append(chunk, read);
    CloseHandle(file);
    return text;
  }

  static std::wstring TitleNow() {
    wchar_t title[1024] = {};
    GetConsoleTitleW(title, static_cast<DWORD>(std::size(title)));
    return title;
  }

  bool WaitEnd() const {
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() - start < kWaitLimitMs) {
      if (WaitForSingleObject(process_, kPollMs) == WAIT_OBJECT_0) return WaitExit(0);
      if (const std::wstring title = TitleNow(); title != startTitle_) {
        std::cout << "@@kept " << Narrow(title) << std::endl;
        return true;
      }
    }
    return false;
  }

  template <typename Condition>
  bool WaitFor(Condition condition) {
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() - start < kWaitLimitMs) {
      if (const std::optional<Window> window = ReadWindow(); window && condition(*window)) {
        return true;
      }
      Sleep(kPollMs);
    }
    return false;
  }

  bool Press(const std::string& name) {
    const std::optional<std::vector<INPUT_RECORD>> records = key_records::RecordsOf(name);
    if (!records) {
      std::cout << "@@unknown key " << name << std::endl;
      return false;
    }
    return Write(*records);
  }

  bool TypeText(const std::string& text) {
    for (wchar_t ch : Widen(text)) {
      const std::optional<std::string> name = key_records::KeyTyping(ch);
      if (!name || !Press(*name)) {
        std::cout << "@@no key types U+" << std::hex << static_cast<unsigned>(ch) << std::dec
                  << std::endl;
        return false;
      }
    }
    return true;
  }

  bool Write(const std::vector<INPUT_RECORD>& records) {
    DWORD written = 0;
    return WriteConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()),
                              &written) &&
           written == records.size();
  }

  static bool Dump() {
    const std::optional<Window> window = ReadWindow();
    if (!window) {
      std::cout << "@@no screen" << std::endl;
      return false;
    }
    PrintWindow(*window);
    return true;
  }

  static bool FramesUntil(const std::function<bool(const Window&)>& condition) {
    std::optional<Window> last;
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() - start < kWaitLimitMs) {
      std::optional<Window> window = ReadWindow();
      if (!window) continue;
      if (!(last && last->SameAs(*window))) PrintWindow(*window);
      if (condition(*window)) return true;
      last = std::move(window);
    }
    return false;
  }

  static bool Title() {
    std::cout << "@@title " << Narrow(TitleNow()) << std::endl;
    return true;
  }

  bool WaitExit(DWORD milliseconds) const {
    DWORD code = 0;
    if (WaitForSingleObject(process_, milliseconds) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(process_, &code)) {
      std::cout << "@@exit " << code << std::endl;
    } else {
      std::cout << "@@exit none" << std::endl;
    }
    return true;
  }

  int TimedOut() const {
    std::cout << "@@timeout" << std::endl;
    Dump();
    TerminateProcess(process_, 1);
    return kTimedOut;
  }

  HANDLE process_;
  HANDLE input_;
  std::wstring startTitle_;
  ULONGLONG startedAt_;  // Now() when PROGRAM was started
};

std::wstring CommandLine(int argc, wchar_t** argv) {
  std::wstring line;
  for (int i = 1; i < argc; ++i) {
    if (!line.empty()) line += L' ';
    line += L'"' + std::wstring(argv[i]) + L'"';
  }
  return line;
}

// Waits until the program has used no processor time for a while: it has
// started and waits for a key or a pause. Only then does the driver join
// its console, which the program must have found its own.
void WaitUntilIdle(HANDLE process) {
  constexpr ULONGLONG kQuietMs = 400;
  constexpr DWORD kLookMs = 20;
  const auto busy = [process] {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return ULONGLONG{0};
    const auto ticks = [](FILETIME time) {
      return (ULONGLONG{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    };
    return ticks(kernel) + ticks(user);
  };
  const ULONGLONG start = GetTickCount64();
  ULONGLONG last = busy(), quietSince = start;
  while (GetTickCount64() - start < kWaitLimitMs) {
    if (WaitForSingleObject(process, kLookMs) == WAIT_OBJECT_0) return;
    const ULONGLONG now = busy();
    if (now != last) {
      last = now;
      quietSince = GetTickCount64();
    } else if (last != 0 && GetTickCount64() - quietSince >= kQuietMs) {
      return;
    }
  }
}

// The program's console exists once the program has started to run.
bool AttachToConsoleOf(DWORD processId) {
  const ULONGLONG start = GetTickCount64();
  while (!AttachConsole(processId)) {
    if (GetTickCount64() - start > kWaitLimitMs) return false;
    Sleep(kPollMs);
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool atOnce = argc > 1 && std::wstring(argv[1]) == L"--at-once";
  if (atOnce) {
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::cerr << "usage: console_driver [--at-once] PROGRAM [ARGUMENT...]\n";
    return 2;
  }
  std::wstring commandLine = CommandLine(argc, argv);
  const ULONGLONG startedAt = Now();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &startup, &started)) {
    std::cerr << "cannot start " << Narrow(argv[1]) << ": error " << GetLastError() << "\n";
    return 2;
  }
  // The driver joins the program's console; its own Ctrl+C events are the
  // program's to take.
  if (!atOnce) WaitUntilIdle(started.hProcess);
  FreeConsole();
  if (!AttachToConsoleOf(started.dwProcessId)) {
    std::cerr << "cannot attach to the program's console: error " << GetLastError() << "\n";
    TerminateProcess(started.hProcess, 1);
    return 2;
  }
  SetConsoleCtrlHandler(nullptr, TRUE);
  HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  const int code = Driver(started.hProcess, input, startedAt).Run();
  if (WaitForSingleObject(started.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(started.hProcess, 1);
  return code;
}
