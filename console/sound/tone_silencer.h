#pragma once

namespace console {

// Switches off a tone that a PC-speaker back end left on, with
// async-signal-safe calls only, so that every way out (a crash handler
// included) leaves the speaker silent. Does nothing when no tone is on.
void SilenceToneNow();

}  // namespace console
