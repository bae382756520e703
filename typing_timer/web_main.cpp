/*
 * Runs the same typing timer on a web page, through RunOnPage.
 */
#include "console/web/web_device.h"
#include "typing_timer/typing_timer.h"

int main() { return console::RunOnPage(typing_timer::Run); }
