/*
 * Runs the demo on a web page through RunOnPage, returning its result.
 */
#include "console/web/web_device.h"
#include "effects_demo/effects_demo.h"

int main() { return console::RunOnPage(effects_demo::Run); }
