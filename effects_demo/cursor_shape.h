#pragma once

#include "console/console.h"

namespace cursor_shape {

// Sets the scan lines of the character cell that the text cursor covers:
// from startLine down to line 7 for a startLine of 0-7; 8 or more puts the
// first line below the last, which hides the cursor. Nothing restores it.
void SetCursorShape(console::Byte startLine);

}  // namespace cursor_shape
