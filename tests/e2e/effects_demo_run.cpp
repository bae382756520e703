#include "tests/e2e/effects_demo_run.h"

#include <vector>

#include "console/console.h"
#include "console/test_device/test_device.h"
#include "effects_demo/effects_demo.h"

namespace effects_demo_e2e {

ExpectedScreens ScriptScreens(std::string_view keys) {
  console::TestDevice device;
  device.Type(keys);
  const int exitCode = console::RunProgram(device, effects_demo::Run);
  const std::vector<console::Screen>& shown = device.ShownScreens();
  return {shown.front(), shown[shown.size() - 2], shown.back(), exitCode};
}

::testing::AssertionResult Shows(PtyProgram& program, const console::Screen& expected,
                                 VtermScreen::View view) {
  const auto matches = [&](const VtermScreen& screen) {
    return screen.DifferencesFrom(expected, view).empty();
  };
  if (program.WaitFor(matches, kTimeout)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << program.Screen().DifferencesFrom(expected, view);
}

}  // namespace effects_demo_e2e
