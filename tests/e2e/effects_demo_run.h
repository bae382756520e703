// effects_demo in a pseudo-terminal: a wait for one of the screens its
// script must show.

#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "console/screen.h"
#include "tests/support/expected_screens.h"
#include "tests/support/pty_driver.h"

namespace effects_demo_e2e {

// The script takes 3.3 s of pauses; a loaded machine may stretch that.
inline constexpr std::chrono::milliseconds kTimeout{20000};

// The screens of one run of the script, as every suite expects them.
using ExpectedScreens = expected_screens::Script;
using expected_screens::ScriptScreens;

// Waits until the emulator shows `expected` (the part of it inside the
// window); says what still differs if it never does.
::testing::AssertionResult Shows(PtyProgram& program, const console::Screen& expected,
                                 VtermScreen::View view = {});

}  // namespace effects_demo_e2e
