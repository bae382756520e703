/*
 * Runs the demo on a terminal; RunOnTerminal's result becomes the exit code.
 */
#include "console/terminal/run_on_terminal.h"
#include "effects_demo/effects_demo.h"

int main() { return console::RunOnTerminal(effects_demo::Run); }
