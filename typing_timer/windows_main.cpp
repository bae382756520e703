/*
 * Runs the same typing timer in a Windows console window.
 */
#include "console/windows/run_on_windows_console.h"
#include "typing_timer/typing_timer.h"

int main() { return console::RunOnWindowsConsole(typing_timer::Run); }
