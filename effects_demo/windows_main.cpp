/*
 * Runs the demo on a Windows console, returning the runner's result.
 */
#include "console/windows/run_on_windows_console.h"
#include "effects_demo/effects_demo.h"

int main() { return console::RunOnWindowsConsole(effects_demo::Run); }
