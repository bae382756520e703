#pragma once

// The text console both programs are written against: an 80x25 screen of
// cells with a cursor and a current attribute, the keyboard, the speaker and
// pauses. Every operation acts on the screen model first; the device shows it.

#include "console/device.h"
#include "console/screen.h"
#include "console/short_text.h"

namespace console {

void ClearScreen();
void MoveCursor(Byte column, Byte row);
Byte CursorColumn();
void SetForeground(Byte color);
void SetBackground(Byte color);
void WriteText(ShortText text);
void WriteChar(Byte ch);
void WriteNumber(Word value);
void EndLine();
Byte ReadKeyCode();
void WaitForEnter();
void Pause(Word ms);
void StartTone(Word hz);
void StopTone();

// Services of the machine below the console.
// Sets the scan lines the text cursor covers; a first line below the last, or
// past the cell's 8 lines, hides it.
void SetCursorType(Byte firstLine, Byte lastLine);
// The local time of day from the system clock.
TimeOfDay ReadSystemTime();

// The exit code of a program that a break request ended.
inline constexpr int kBreakExitCode = 255;

// Runs a program's main flow on `device` and returns its exit code: 0 at the
// end of the flow, kBreakExitCode after a break request.
int RunProgram(Device& device, void (*mainFlow)());

}  // namespace console
