/*
 * Derives the cursor's last scan line from its first: 3 gives 3 to 7, 8 gives 8 to 0.
 */
#include "effects_demo/cursor_shape.h"

namespace cursor_shape {

namespace {
constexpr console::Byte kLastScanLine = 7;
}

void SetCursorShape(console::Byte startLine) {
  const console::Byte lastLine = startLine <= kLastScanLine ? kLastScanLine : 0;
  console::SetCursorType(startLine, lastLine);
}

}  // namespace cursor_shape
