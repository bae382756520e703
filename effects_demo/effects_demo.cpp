/*
 * Screen contents and colours carry over from one call to the next, so reordering the steps
 * changes what is drawn.
 */
#include "effects_demo/effects_demo.h"

#include "console/console.h"
#include "effects_demo/text_effects.h"

namespace effects_demo {

using namespace console;
using namespace text_effects;

namespace {

constexpr Byte kBlack = 0;
constexpr Byte kLightGray = 7;
constexpr Byte kDarkGray = 8;
constexpr Byte kWhite = 15;

}  // namespace

void Run() {
  ClearScreen();
  CenterText("Nacisnij enter", 12, 80);
  WaitForEnter();
  // Column 33 is where CenterText put this text, (80 - 14) / 2, so it fades in place.
  CycleColors("Nacisnij enter", 33, 12, 30, kLightGray, kDarkGray, kBlack);  // fades out

  SlideInFromLeft("Napis wiezdzajacy", 15, 45, kWhite, kBlack, 10);
  // Takes no colours: this and the next text keep the slide's white on black.
  AlignRight("Wyrownaj do prawej", 7, 80);
  CenterText("Ustaw na srodku", 1, 80);
  RiseFromBottom("Napis wjezdzajacy od dolu", 10, 20, kWhite, kBlack, 15);

  CycleColors("Pojawiam sie i znikam", 14, 14, 50, kDarkGray, kLightGray, kWhite);  // fades in
  Pause(2000);
  CycleColors("Pojawiam sie i znikam", 14, 14, 50, kLightGray, kDarkGray, kBlack);  // fades out

  CycleColors("Nacisnij enter", 1, 25, 50, kDarkGray, kLightGray, kWhite);  // fades in
  WaitForEnter();
}

}  // namespace effects_demo
