/*
 * Times one typed entry. Run reads the clock just before and just after ReadField, and ElapsedTime
 * turns the two readings into a duration. The report takes the text from the shared EnteredText,
 * as ReadField's return value is dropped.
 */
#include "typing_timer/typing_timer.h"

#include "typing_timer/input_timing.h"

namespace typing_timer {

using namespace console;
using input_timing::ElapsedTime;
using input_timing::EnteredText;
using input_timing::ReadField;

void ReadClock(Word& hour, Word& minute, Word& second, Word& hundredths) {
  // A single reading supplies all four parts, so they belong to one instant.
  const TimeOfDay now = ReadSystemTime();
  hour = now.hour;
  minute = now.minute;
  second = now.second;
  hundredths = now.hundredths;
}

void Run() {
  Word startHour = 0, startMinute = 0, startSecond = 0, startHundredths = 0;
  Word endHour = 0, endMinute = 0, endSecond = 0, endHundredths = 0;

  ClearScreen();
  WriteText("Wpisz cos i wcisnij ENTER (maksymalnie 10 liter)");
  EndLine();
  ReadClock(startHour, startMinute, startSecond, startHundredths);
  ReadField(4, 4, 10);
  ReadClock(endHour, endMinute, endSecond, endHundredths);
  // The end variables are overwritten with the duration: 23:59:58.00 to 00:00:03.50 leaves 0, 0, 5
  // and 50 in them.
  ElapsedTime(startHour, startMinute, startSecond, startHundredths, endHour, endMinute, endSecond,
              endHundredths, endHour, endMinute, endSecond, endHundredths);

  MoveCursor(4, 8);
  WriteText("Napisales: ");
  WriteText(EnteredText);
  EndLine();

  MoveCursor(4, 9);
  WriteText("Zajelo Ci to: ");
  WriteNumber(endHour);
  WriteText(" godzin, ");
  WriteNumber(endMinute);
  WriteText(" minut, ");
  WriteNumber(endSecond);
  WriteText(" sekund, ");
  WriteNumber(endHundredths);
  WriteText(" setnych sekund");
  EndLine();
}

}  // namespace typing_timer
