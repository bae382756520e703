#pragma once

// What the web page gives the web device: functions of the JavaScript on the
// program's thread, a worker of the page (page_library.js hands each to the
// page object the module was started with). page_wait_input suspends the
// WebAssembly flow (ASYNCIFY) and resumes it from that thread's event loop.

#include <cstddef>
#include <cstdint>
#include <limits>

namespace console {

// The stop page_stop_tone is given for a tone whose end nobody can foresee
// yet; the page's audio (site/page_audio.js) knows it as kOpenToneEnd too.
inline constexpr double kOpenToneEnd = std::numeric_limits<double>::max();

}  // namespace console

extern "C" {

// Writes terminal bytes to the page's terminal widget.
void page_write(const char* bytes, std::size_t length);
// Returns once `milliseconds` have passed or, with `forKeys`, keys have come
// (or are there already), whichever is first; never earlier than asked
// unless keys came.
void page_wait_input(double milliseconds, int forKeys);
// Copies up to `room` bytes of the keys typed (UTF-8) into `out`; the count.
std::size_t page_take_input(std::uint8_t* out, std::size_t room);
// Milliseconds on the page's monotonic clock.
double page_now();
// The page clock's step, ms: a reading of page_now() may be this far off the
// time either way (browsers coarsen the clock, with jitter, to a millisecond
// or a tenth of one, and to microseconds where the page is cross-origin
// isolated).
double page_clock_step();
// Returns once page_now() has reached `deadline`, keeping the thread busy
// meanwhile: for the last fraction of a millisecond of a pause.
void page_hold_until(double deadline);
// The visitor's local time of day: hour, minute, second, millisecond.
void page_local_time(int* hour, int* minute, int* second, int* millisecond);

// The audio output's frame now (whole frames at kSampleRate), or -1 while no
// sound can be played (the audio context not started yet, or sound off).
double page_audio_frame();
// Plays tone `id` from audio frame `start`: `frames` samples of the wave,
// repeated until its stop.
void page_play_tone(int id, double start, const float* samples, std::size_t frames);
// Stops tone `id` at audio frame `at`, or at none yet if `at` is
// kOpenToneEnd (a later call moves the stop).
void page_stop_tone(int id, double at);
// Stops every tone at once.
void page_silence();

// The program has ended with `exitCode`.
void page_program_ended(int exitCode);
}
