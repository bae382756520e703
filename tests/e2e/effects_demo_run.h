// effects_demo in a pseudo-terminal: the screens its script must show, taken
// from a run on the test device, and a wait for one of them.

#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>

#include "console/screen.h"
#include "tests/support/pty_driver.h"

namespace effects_demo_e2e {

// The script takes 3.3 s of pauses; a loaded machine may stretch that.
inline constexpr std::chrono::milliseconds kTimeout{20000};

// The screens of one run of the script on the test device with `keys`
// typed ahead (Enter at both prompts by default; when the keys run out, the
// input has ended).
struct ExpectedScreens {
  console::Screen firstPrompt;
  console::Screen finalPrompt;
  console::Screen end;
  int exitCode = 0;
};

ExpectedScreens ScriptScreens(std::string_view keys = "\r\r");

// Waits until the emulator shows `expected` (the part of it inside the
// window); says what still differs if it never does.
::testing::AssertionResult Shows(PtyProgram& program, const console::Screen& expected,
                                 VtermScreen::View view = {});

}  // namespace effects_demo_e2e
