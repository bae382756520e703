#pragma once

#include <memory>

#include "console/sound/speaker.h"

namespace console {

// The speaker on Windows: the console's square wave through waveOut, played
// by a worker thread.
std::unique_ptr<Speaker> OpenWaveOutSpeaker();

}  // namespace console
