#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "bench/write_log.h"
#include "console/screen.h"
#include "tests/support/vterm_screen.h"

// The effects_demo script as frames: the screens it shows at each wait (the
// first wait for Enter, every pause, the final wait), taken from its flow run
// on the test device, with the lower bound of each change between them.
struct ScriptFrames {
  // screens[0] at the first wait, then one before each pause, the last at the
  // final wait. Frame k (k >= 1) is the change from screens[k - 1] to screens[k].
  std::vector<console::Screen> screens;
  // pauses[k - 1] follows screens[k].
  std::vector<std::chrono::milliseconds> pauses;
  // lowerBounds[k] for frame k; lowerBounds[0] is 0.
  std::vector<std::size_t> lowerBounds;
  // The first screen with the final prompt in white, and the pauses before it.
  std::size_t whitePromptScreen = 0;
  std::chrono::milliseconds pausesBeforeWhitePrompt{0};

  std::size_t TotalLowerBound() const;
  // "slide 12" or "rise 3" for the frames of the two movements, else empty.
  std::string MovementFrameName(std::size_t frame) const;
};

ScriptFrames PlayScriptOnTestDevice();

// The final prompt, "Nacisnij enter" at the start of row 25, is in white.
bool FinalPromptWhite(const VtermScreen& screen);
// When the script's writes, fed to an 80x25 emulator after those before the
// first Enter, first show the final prompt in white; nothing if they never do.
std::optional<std::chrono::steady_clock::time_point> WhitePromptWritten(
    const std::vector<WriteRecord>& writesBeforeEnter,
    const std::vector<WriteRecord>& scriptWrites);

// A program's writes laid over the frames: each write fed to an emulator in
// turn; once the emulator shows the next frame's screen, the writes since the
// previous frame count for it.
struct FrameBytes {
  std::vector<std::size_t> bytes;  // per frame, as in ScriptFrames
  std::vector<int> writes;
  bool startMatched = false;  // the emulator showed screens[0] at the first Enter
  std::size_t framesMatched = 0;
  std::size_t framesChanged = 0;   // frames with a lower bound above 0
  std::size_t unmatchedBytes = 0;  // written after the last frame matched
};

FrameBytes MatchWritesToFrames(const std::vector<WriteRecord>& writesBeforeEnter,
                               const std::vector<WriteRecord>& scriptWrites,
                               const ScriptFrames& frames);
