#pragma once

#include <signal.h>

#include <array>

namespace console {

// The signals a fault raises on the thread where it strikes (an invalid
// access, a bad instruction, a trap, a system call refused by a filter), and
// abort's. A thread that blocks one of these dies of it without its handler,
// so no thread of the program blocks them.
inline constexpr std::array kFaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                                             SIGABRT, SIGSYS, SIGTRAP};

}  // namespace console
