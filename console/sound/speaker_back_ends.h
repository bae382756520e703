#pragma once

// The sound outputs the sound worker chooses from. Each opener returns
// nothing when its output is not there, quietly; only the worker calls them.

#include <memory>

#include "console/tones/worker_speaker.h"

namespace console {

// ALSA's "default" PCM, which reaches PipeWire or PulseAudio on a desktop.
// Opening it may take long when a sound server does not answer.
std::unique_ptr<ToneOutput> OpenAlsaOutput();
// How a PC-speaker back end sets a tone on `fd`: `value` is the tone's Hz
// for the input device, the timer divisor for the console ioctl; 0 is off.
// Must be async-signal-safe: SilenceToneNow calls it from a signal handler.
using ToneSetter = void (*)(int fd, unsigned long value);

// Where the pcspkr driver's event node is.
inline constexpr char kPcSpeakerNodes[] = "/dev/input/by-path/*pcspkr*event*";

// The pcspkr input device: EV_SND / SND_TONE events to the first node
// matching `nodePattern` that opens for writing.
std::unique_ptr<ToneOutput> OpenPcSpeakerInput(const char* nodePattern = kPcSpeakerNodes);
// The console tone: the KIOCSOUND ioctl on `consoleFd` when that is a Linux
// virtual console, or, for a test, `setter` instead, whatever the fd is.
std::unique_ptr<ToneOutput> OpenConsoleTone(int consoleFd, ToneSetter setter = nullptr);
// The PC's timer divisor for a tone of `hz`, as KIOCSOUND takes it; 0 is off.
unsigned long ConsoleToneDivisor(Word hz);

}  // namespace console
