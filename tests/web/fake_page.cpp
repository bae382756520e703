/*
 * Stands in for the browser page by defining the `page_` functions the device calls, all working
 * on one shared `Page`. Time is simulated: it moves only in writes, waits and holds, so a test
 * runs without real delay and gives the same numbers each run. Waits move due keys into `arrived`,
 * from which the device takes them, while tone calls and the program's end become log lines for
 * tests to compare.
 */
#include "tests/web/fake_page.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "console/tones/square_wave.h"
#include "console/web/page_imports.h"

namespace fake_page {

namespace {

Page page;

constexpr double kFramesPerMs = console::kSampleRate / 1000.0;

std::string Frame(double frame) { return std::to_string(static_cast<long long>(frame)); }

}  // namespace

Page& Current() { return page; }

// Assigns in place, so references obtained from Current() stay valid and see the fresh state.
void Reset() { page = Page{}; }

}  // namespace fake_page

using fake_page::Current;

extern "C" {

void page_write(const char* bytes, std::size_t length) {
  fake_page::Page& page = Current();
  page.written.append(bytes, length);
  page.now += page.writeCostMs;
}

void page_wait_input(double milliseconds, int forKeys) {
  fake_page::Page& page = Current();
  if (forKeys != 0 && !page.arrived.empty()) {
    // Woken at once for keys that are not taken before the next wait, time
    // after time: the device spins. Time goes on, so the test still ends.
    if (++page.wakesForKeysLeft <= fake_page::kSpinWakes) return;
    page.spun = true;
  }
  // A timer that wakes early still takes some time.
  constexpr double kShortestWait = 0.25;
  // With `wakesEarlyBy` 1, a 40 ms wait lasts 39 ms; with -15 it lasts 55.
  const double until =
      page.now + std::max(milliseconds - page.wakesEarlyBy, std::min(milliseconds, kShortestWait));
  for (fake_page::ArrivingKeys& keys : page.keys) {
    if (keys.bytes.empty() || keys.at > until) continue;
    page.arrived += keys.bytes;
    keys.bytes.clear();
    // A key wait ends at the first due entry in list order, leaving `nextTimerLateBy` for a later
    // wait; a plain wait collects every due entry and runs its full time.
    if (forKeys != 0) {
      page.now = std::max(page.now, keys.at);
      return;
    }
  }
  page.now = until + page.nextTimerLateBy;
  page.nextTimerLateBy = 0;
}

std::size_t page_take_input(std::uint8_t* out, std::size_t room) {
  fake_page::Page& page = Current();
  page.wakesForKeysLeft = 0;
  const std::size_t count = std::min(room, page.arrived.size());
  std::memcpy(out, page.arrived.data(), count);
  page.arrived.erase(0, count);
  return count;
}

double page_now() {
  const fake_page::Page& page = Current();
  constexpr double kAlmostAStep = 0.99;
  const double off = page.clockStep * kAlmostAStep;
  // With a step of 1, a true 1000 reads 999.01 before the switch and 1000.99 after it.
  return page.now < page.readsHighFrom ? page.now - off : page.now + off;
}

double page_clock_step() { return Current().clockStep; }

void page_hold_until(double deadline) {
  // Read again after each move, because passing `readsHighFrom` changes the offset.
  for (double reading = page_now(); reading < deadline; reading = page_now()) {
    Current().now += deadline - reading;
  }
}

void page_local_time(int* hour, int* minute, int* second, int* millisecond) {
  *hour = 23;
  *minute = 59;
  *second = 59;
  *millisecond = 999;
}

double page_audio_frame() {
  const fake_page::Page& page = Current();
  if (!page.audioRunning) return -1;
  // Rounds up to a whole frame, from the true time rather than the offset reading.
  return std::ceil(page.audioFrameAtZero + page.now * fake_page::kFramesPerMs);
}

void page_play_tone(int id, double start, const float*, std::size_t) {
  Current().log.push_back("play " + std::to_string(id) + " at " + fake_page::Frame(start));
}

void page_stop_tone(int id, double at) {
  // An open end is logged as a word, not as a frame number.
  const bool open = at >= console::kOpenToneEnd;
  Current().log.push_back("stop " + std::to_string(id) +
                          (open ? " open" : " at " + fake_page::Frame(at)));
}

void page_silence() { Current().log.push_back("silence"); }

void page_program_ended(int exitCode) {
  Current().ended = exitCode;
  Current().log.push_back("ended " + std::to_string(exitCode));
}
}
