/*
 * Waits for a screen by comparing it whole, with an empty list of differences as the match.
 */
#include "tests/e2e/effects_demo_run.h"

namespace effects_demo_e2e {

::testing::AssertionResult Shows(PtyProgram& program, const console::Screen& expected,
                                 VtermScreen::View view) {
  const auto matches = [&](const VtermScreen& screen) {
    return screen.DifferencesFrom(expected, view).empty();
  };
  if (program.WaitFor(matches, kTimeout)) return ::testing::AssertionSuccess();
  // Compared again after the failed wait, so the message describes the screen at that point.
  return ::testing::AssertionFailure() << program.Screen().DifferencesFrom(expected, view);
}

}  // namespace effects_demo_e2e
