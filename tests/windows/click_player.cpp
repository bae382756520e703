// Plays clicks through the waveOut speaker as the programs do, for a test
// that records them from the sound server Wine plays to. One scene a run:
//   click_player lone | apart | end | burst | held | cut
// A click is 40 Hz for 40 ms, sounded through a pause that ends where it is
// due; clicks typed ahead follow one another at once. Exit code 0 once the
// scene has played and the speaker has ended, 2 on a wrong argument.

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "console/windows/wave_out_speaker.h"

namespace {

using namespace std::chrono_literals;
using Clock = console::Speaker::Clock;

constexpr console::Word kClickHz = 40;
constexpr auto kClick = 40ms;
// The time after the scene in which anything still queued would be heard.
constexpr auto kListenAfter = 300ms;
// A program's first screen comes before its first key: the time the speaker
// has to open its device.
constexpr auto kFirstScreen = 300ms;

std::unique_ptr<console::Speaker> SpeakerAfterFirstScreen() {
  auto speaker = console::OpenWaveOutSpeaker();
  std::this_thread::sleep_for(kFirstScreen);
  return speaker;
}

// A click that starts at `start`, the program's thread pausing through it.
// The pause ends when the click is due to end.
void Click(console::Speaker& speaker, Clock::time_point start) {
  speaker.Start(kClickHz, start);
  speaker.SoundThrough(start + kClick);
  std::this_thread::sleep_until(start + kClick);
  speaker.Stop(start + kClick);
}

// A key now, the speaker ending normally after it.
void LoneClick() {
  auto speaker = SpeakerAfterFirstScreen();
  Click(*speaker, Clock::now());
  std::this_thread::sleep_for(kListenAfter);
}

// Four keys 300 ms apart: each click on its own.
void KeysApart() {
  auto speaker = SpeakerAfterFirstScreen();
  for (int key = 0; key < 4; ++key) {
    Click(*speaker, Clock::now());
    std::this_thread::sleep_for(300ms);
  }
}

// A key just before the end: the program ends as its click ends, and the
// process with it.
void ClickAtTheEnd() {
  auto speaker = SpeakerAfterFirstScreen();
  Click(*speaker, Clock::now());
}

// A tone that sounds through a key wait, of a length nobody knows ahead: fed
// as time goes, stopped after 200 ms.
void ToneThroughAKeyWait() {
  auto speaker = SpeakerAfterFirstScreen();
  const Clock::time_point start = Clock::now();
  speaker->Start(kClickHz, start);
  speaker->SoundOn();
  std::this_thread::sleep_until(start + 200ms);
  speaker->Stop(start + 200ms);
  std::this_thread::sleep_for(kListenAfter);
}

// Four keys typed ahead: each click starts where the one before ended.
void BurstOfFour() {
  auto speaker = SpeakerAfterFirstScreen();
  const Clock::time_point start = Clock::now();
  for (int key = 0; key < 4; ++key) Click(*speaker, start + key * kClick);
  std::this_thread::sleep_for(kListenAfter);
}

// A click, then a break 10 ms into the next one: the speaker is cut short
// and ends without the rest of the click.
void CutMidClick() {
  {
    auto speaker = SpeakerAfterFirstScreen();
    const Clock::time_point start = Clock::now();
    Click(*speaker, start);
    speaker->Start(kClickHz, start + kClick);
    speaker->SoundThrough(start + 2 * kClick);
    std::this_thread::sleep_until(start + kClick + 10ms);
    speaker->CutShort();
  }
  std::this_thread::sleep_for(kListenAfter);
}

const std::map<std::string, std::function<void()>> kScenes = {
    {"lone", LoneClick},
    {"apart", KeysApart},
    {"end", ClickAtTheEnd},
    {"burst", BurstOfFour},
    {"held", ToneThroughAKeyWait},
    {"cut", CutMidClick},
};

}  // namespace

int main(int argc, char** argv) {
  const auto scene = argc == 2 ? kScenes.find(argv[1]) : kScenes.end();
  if (scene == kScenes.end()) {
    std::fputs("usage: click_player lone|apart|end|burst|held|cut\n", stderr);
    return 2;
  }
  scene->second();
  return 0;
}
