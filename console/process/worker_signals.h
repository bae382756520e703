#pragma once

#include <signal.h>

namespace console {

// The signal mask a worker thread runs with: every signal blocked but the
// fault signals. The program's handlers then run on its own thread as
// before, and a fault on the worker (inside a library it calls, say) still
// reaches the crash handler: a thread that blocks a fault signal dies of it
// without its handler.
sigset_t WorkerSignalMask();

}  // namespace console
