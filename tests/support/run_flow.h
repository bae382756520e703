#pragma once

#include <functional>

#include "console/console.h"
#include "console/test_device/test_device.h"

// Runs `flow` as a program's main flow on the test device; its exit code.
inline int RunFlow(console::TestDevice& device, const std::function<void()>& flow) {
  static const std::function<void()>* current = nullptr;
  current = &flow;
  const int exitCode = console::RunProgram(device, [] { (*current)(); });
  current = nullptr;
  return exitCode;
}
