/*
 * Runs the typing timer in a terminal, passing Run as a callback.
 */
#include "console/terminal/run_on_terminal.h"
#include "typing_timer/typing_timer.h"

int main() { return console::RunOnTerminal(typing_timer::Run); }
