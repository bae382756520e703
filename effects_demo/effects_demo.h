#pragma once

namespace effects_demo {

// The program: waits for Enter, plays a fixed script of text effects, and
// waits for Enter again. The screen and the hidden cursor stay as it leaves
// them.
void Run();

}  // namespace effects_demo
