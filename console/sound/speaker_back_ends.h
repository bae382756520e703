#pragma once

// The sound outputs OpenSpeaker chooses from. Each opener returns nothing when
// its output is not there, quietly and at once.

#include <memory>

#include "console/sound/speaker.h"

namespace console {

// ALSA's "default" PCM, which reaches PipeWire or PulseAudio on a desktop.
std::unique_ptr<Speaker> OpenAlsaSpeaker();
// The pcspkr input device, when its event node opens for writing.
std::unique_ptr<Speaker> OpenPcSpeakerInput();
// The KIOCSOUND ioctl, when standard input is a Linux virtual console.
std::unique_ptr<Speaker> OpenConsoleTone();

}  // namespace console
