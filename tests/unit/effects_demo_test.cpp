#include "effects_demo/effects_demo.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/test_device/test_device.h"
#include "tests/support/screen_check.h"

namespace effects_demo {
namespace {

using console::Byte;
using console::Screen;
using console::TestDevice;
using screen_check::Differences;
using screen_check::Draw;
using Millis = std::chrono::milliseconds;

constexpr Byte kBlack = 0x00;
constexpr Byte kLightGray = 0x07;
constexpr Byte kWhite = 0x0F;

std::string Blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

// The first prompt, in the light gray on black the screen starts with.
Screen ScreenAtFirstWait() {
  Screen screen;
  Draw(screen, 33, 12, "Nacisnij enter", kLightGray);
  return screen;
}

// Everything the script leaves before the final Enter, in the order it is
// drawn, with `echo` typed at the first prompt.
Screen ScreenBeforeFinalEnter(const std::string& echo) {
  Screen screen;
  Draw(screen, 33, 12, "Nacisnij enter", kBlack);  // faded out
  Draw(screen, 47, 12, echo, kLightGray);
  Draw(screen, 1, 15, Blanks(45) + "Napis wiezdzajacy", kWhite);
  Draw(screen, 62, 7, "Wyrownaj do prawej", kWhite);
  Draw(screen, 32, 1, "Ustaw na srodku", kWhite);
  // The rise rubs out rows 7-25 under its text, and its first frame's blanks
  // follow the text on row 25.
  for (int row = 7; row <= 25; ++row) Draw(screen, 10, row, Blanks(25), kWhite);
  Draw(screen, 35, 25, Blanks(25), kWhite);
  Draw(screen, 10, 6, "Napis wjezdzajacy od dolu", kWhite);
  Draw(screen, 14, 14, "Pojawiam sie i znikam", kBlack);  // faded in and out
  Draw(screen, 1, 25, "Nacisnij enter", kWhite);
  screen.SetCursorShape({false, 8, 0});
  return screen;
}

// The final Enter scrolls the screen up, bringing in a blank row in white on
// black.
Screen ScreenAtEnd(const std::string& echo) {
  Screen screen = ScreenBeforeFinalEnter(echo);
  screen.NewLine();
  return screen;
}

std::vector<Millis> ScriptPauses() {
  std::vector<Millis> pauses;
  const auto add = [&pauses](int count, int ms) {
    pauses.insert(pauses.end(), static_cast<std::size_t>(count), Millis{ms});
  };
  add(3, 30);   // the first prompt fades out
  add(46, 10);  // the slide
  add(20, 15);  // the rise
  add(3, 50);   // fade in
  add(1, 2000);
  add(3, 50);  // fade out
  add(3, 50);  // the final prompt fades in
  return pauses;
}

TEST(EffectsDemo, ScreensAtTheFirstWaitBeforeTheFinalEnterAndAtTheEnd) {
  struct Case {
    const char* typed;  // at the first prompt
    std::string echo;
  };
  const Case cases[] = {{"\r", ""}, {"abc\r", "abc"}, {"ab\bxy\r", "axy"}};
  for (const Case& c : cases) {
    TestDevice device;
    device.Type(c.typed);
    device.Type("\r");
    EXPECT_EQ(console::RunProgram(device, effects_demo::Run), 0) << c.typed;
    const std::vector<Screen>& shown = device.ShownScreens();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(Differences(ScreenAtFirstWait(), shown.front()), "") << c.typed;
    EXPECT_EQ(Differences(ScreenBeforeFinalEnter(c.echo), shown[shown.size() - 2]), "") << c.typed;
    EXPECT_EQ(Differences(ScreenAtEnd(c.echo), shown.back()), "") << c.typed;
    EXPECT_EQ(device.Shown().Attribute(), kWhite) << c.typed;
    EXPECT_EQ(device.Scrolls(), 1) << c.typed;
    EXPECT_EQ(device.KeysLeft(), 0) << c.typed;
  }
}

TEST(EffectsDemo, PausesAreTheScriptsOwn) {
  TestDevice device;
  device.Type("\r\r");
  console::RunProgram(device, effects_demo::Run);
  EXPECT_EQ(device.Pauses(), ScriptPauses());
  EXPECT_EQ(device.PauseTotal(), Millis{3300});
  // The final prompt turns white just before the last pause.
  const std::vector<Millis>& pauses = device.Pauses();
  EXPECT_EQ(std::accumulate(pauses.begin(), pauses.end() - 1, Millis{0}), Millis{3250});
  const std::vector<Screen>& shown = device.ShownScreens();
  EXPECT_EQ(shown[shown.size() - 3].At(1, 25).attribute, kWhite);
  EXPECT_EQ(shown[shown.size() - 4].At(1, 25).attribute, kLightGray);
}

TEST(EffectsDemo, EveryFrameOfTheSlideAndTheRiseIsShownWhole) {
  TestDevice device;
  device.Type("\r\r");
  console::RunProgram(device, effects_demo::Run);
  const std::vector<Screen>& shown = device.ShownScreens();
  // Shown screens: the first wait, three fade pauses, then one per frame
  // pause; frame k of the slide is on view at its pause k + 1.
  constexpr std::size_t kFirstSlidePause = 4;
  for (int frame = 0; frame < 45; ++frame) {
    const Screen& screen = shown[kFirstSlidePause + static_cast<std::size_t>(frame) + 1];
    EXPECT_EQ(screen_check::CellsFrom(screen, frame + 1, 15, 17), "Napis wiezdzajacy") << frame;
    if (frame > 0) {
      EXPECT_EQ(screen.At(frame, 15).ch, ' ') << frame;
    }
  }
  constexpr std::size_t kFirstRisePause = kFirstSlidePause + 46;
  for (int frame = 1; frame < 20; ++frame) {
    const Screen& screen = shown[kFirstRisePause + static_cast<std::size_t>(frame)];
    EXPECT_EQ(screen_check::CellsFrom(screen, 10, 26 - frame, 25), "Napis wjezdzajacy od dolu")
        << frame;
    if (frame > 1) {
      EXPECT_EQ(screen_check::CellsFrom(screen, 10, 27 - frame, 25), Blanks(25)) << frame;
    }
  }
}

}  // namespace
}  // namespace effects_demo
