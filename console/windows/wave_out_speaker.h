#pragma once

#include <memory>

#include "console/tones/speaker.h"

namespace console {

// The speaker on Windows: the sound worker of console/tones/ playing the
// square wave through the sound card with waveOut, on the default device.
// The device opens on the worker as the speaker is made. Never blocks the
// caller and never prints; without a sound device the tones are silent.
std::unique_ptr<Speaker> OpenWaveOutSpeaker();

}  // namespace console
