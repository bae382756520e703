#pragma once

#include <string>
#include <string_view>

// The programs' main on a Windows console.

namespace console {

// Runs a program's main flow on the console the process is attached to and
// returns its exit code. Started on a console of its own, the program makes
// its window 80x25 and, at the end, keeps it open until a key is pressed.
int RunOnWindowsConsole(void (*mainFlow)());

// The window's title while a program that had a console of its own waits
// for the key that closes it: `program` is its name without ".exe".
std::wstring KeptWindowTitle(std::wstring_view program);

}  // namespace console
