/*
 * Returns 0 at once, without calling the function passed in.
 */
#include "console/terminal_device.h"
#include "console/console.h"
namespace console {
int RunOnTerminal(void (*)()) { return 0; }
}  // namespace console
