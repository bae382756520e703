#pragma once

#include <memory>

#include "console/tones/speaker.h"

namespace console {

// Keeps libasound from ever printing its error messages (they would land over
// the screen). Call it before anything else touches ALSA; calling it again is
// harmless.
void SilenceAlsaErrors();

// A speaker whose worker, at the first Start, opens the first sound output
// that works and keeps it: ALSA's default device, the PC-speaker input
// device, the console tone ioctl when `consoleFd` (the terminal's input) is a
// Linux virtual console; otherwise silence. Never prints, never stalls the caller: an output
// that is not ready in time stays silent for that tone. Its destruction
// waits a moment for the last tone to play out, never longer.
std::unique_ptr<Speaker> OpenSpeaker(int consoleFd);

}  // namespace console
