#pragma once

namespace console {

// Switches off a tone that a PC-speaker back end has on, now, and keeps the
// back ends from switching one on until AllowTones(), so that every way out
// (a crash handler included) and the stop before a suspend leave the speaker
// silent, whatever the sound worker is doing. Async-signal-safe: it waits for
// the worker only while that is inside one non-blocking switch, and never
// longer than a few milliseconds. Does nothing more when no tone is on.
void SilenceToneNow();
// Lets the back ends switch tones on again (a new speaker, a continue).
void AllowTones();

}  // namespace console
