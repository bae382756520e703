/*
 * Runs short console flows on a TestDevice through RunFlow and checks what they leave behind:
 * cells, cursor, exit code, pauses, tones and log. Keys and breaks are queued on the device before
 * the flow starts, because the flow consumes them as it runs. The device keeps its own clock,
 * which pauses move forward, so a break can be timed to fall inside a pause. A flow that a break
 * or the end of input cuts short returns 255 and skips its remaining statements.
 */
#include "console/console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/test_device/test_device.h"
#include "tests/support/run_flow.h"

namespace console {
namespace {

using ::testing::ElementsAre;
using Millis = std::chrono::milliseconds;

TEST(Console, ForegroundAndBackgroundReductions) {
  struct Case {
    Byte start;
    bool foreground;
    Byte color;
    Byte attribute;
  };
  // A foreground keeps the background bits, takes the colour's low four bits, and sets bit 7 for
  // the values from 16 up: 16 on 0x17 gives 0x90, while 2 on 0x97 clears the bit and gives 0x12. A
  // background takes three bits and leaves the others alone: 255 on 0x8C gives 0xFC, and 8 on 0x07
  // gives 0x07.
  const Case cases[] = {
      {0x07, true, 15, 0x0F},   {0x17, true, 4, 0x14},    {0x17, true, 16, 0x90},
      {0x17, true, 31, 0x9F},   {0x97, true, 2, 0x12},    {0x17, true, 255, 0x9F},
      {0x07, false, 1, 0x17},   {0x07, false, 7, 0x77},   {0x07, false, 8, 0x07},
      {0x07, false, 15, 0x77},  {0x8C, false, 255, 0xFC}, {0xFC, false, 0, 0x8C},
  };
  for (const Case& c : cases) {
    TestDevice device;
    RunFlow(device, [&] {
      SetForeground(static_cast<Byte>(c.start & 0x0F));
      SetBackground(static_cast<Byte>((c.start >> 4) & 0x07));
      // Bit 7 of the start attribute can only be set through a foreground of 16 or more, so 0x97
      // needs SetForeground(23). This must come before the colour under test, which may clear the
      // bit again.
      if (c.start & 0x80) SetForeground(static_cast<Byte>(16 + (c.start & 0x0F)));
      if (c.foreground) {
        SetForeground(c.color);
      } else {
        SetBackground(c.color);
      }
      WriteChar('x');
    });
    EXPECT_EQ(device.Shown().At(1, 1).attribute, c.attribute)
        << "start " << int(c.start) << (c.foreground ? " fg " : " bg ") << int(c.color);
  }
}

TEST(Console, WriteNumberShowsPlainDecimalDigits) {
  const std::pair<Word, const char*> cases[] = {
      {0, "0"}, {7, "7"}, {10, "10"}, {100, "100"}, {65535, "65535"}};
  for (const auto& [number, text] : cases) {
    // Before C++20 a lambda could not capture a structured binding, so the flow captures this
    // copy.
    const Word value = number;
    TestDevice device;
    RunFlow(device, [&] { WriteNumber(value); });
    EXPECT_EQ(device.RowText(1), text);
    EXPECT_EQ(device.Shown().CursorColumn(), 1 + std::string(text).size());
  }
}

TEST(Console, TheStartAttributeIsLightGrayOnBlack) {
  TestDevice device;
  RunFlow(device, [] {
    ClearScreen();
    WriteText("a");
  });
  EXPECT_EQ(device.Shown().At(1, 1).attribute, 0x07);
  // Nothing is written to the last cell, so its attribute comes from ClearScreen alone.
  EXPECT_EQ(device.Shown().At(80, 25).attribute, 0x07);
}

TEST(Console, WriteTextActsOnTheFourControlCodes) {
  TestDevice device;
  RunFlow(device, [] {
    MoveCursor(5, 3);
    // b lands in column 6 and \b steps back onto it, so c replaces it. \r returns to column 1 for
    // d, \n goes down a row but keeps column 2, where e lands, and \a rings without taking a cell.
    WriteText("ab\bc\rd\ne\a");
  });
  EXPECT_EQ(device.RowText(3), "d   ac");
  EXPECT_EQ(device.RowText(4), " e");
  EXPECT_EQ(device.Bells(), 1);
}

TEST(Console, CursorColumnFollowsWrites) {
  TestDevice device;
  std::vector<int> columns;
  RunFlow(device, [&] {
    MoveCursor(78, 2);
    columns.push_back(CursorColumn());
    WriteText("xyz");
    columns.push_back(CursorColumn());
    MoveCursor(0, 2);
    columns.push_back(CursorColumn());
  });
  EXPECT_THAT(columns, ElementsAre(78, 1, 1));  // z lands in column 80 and wraps
}

struct EnterCase {
  const char* name;
  std::vector<Byte> keys;
  std::string row1;
  int column;
  int row;
};

TEST(Console, WaitForEnterEchoRules) {
  // A key without a character arrives as two codes, 0 and then 72. The 72 alone would echo as H,
  // so the row "a" shows that WaitForEnter drops both.
  const EnterCase cases[] = {
      {"Enter alone ends the line", {13}, "", 1, 2},
      {"characters are echoed", {'a', 'b', 13}, "ab", 1, 2},
      {"a blank is echoed", {' ', 'a', 13}, " a", 1, 2},
      {"backspace takes back the last one", {'a', 'b', 8, 'c', 13}, "ac", 1, 2},
      {"backspace with nothing typed does nothing", {8, 8, 'a', 13}, "a", 1, 2},
      {"a key without a character is dropped whole", {0, 72, 'a', 13}, "a", 1, 2},
      {"control keys are not echoed", {1, 9, 27, 'a', 13}, "a", 1, 2},
      {"127 and the upper half are shown", {127, 165, 255, 13}, "\x7f\xa5\xff", 1, 2},
  };
  for (const EnterCase& c : cases) {
    TestDevice device;
    for (Byte key : c.keys) device.TypeCode(key);
    const int exitCode = RunFlow(device, [] { WaitForEnter(); });
    EXPECT_EQ(exitCode, 0) << c.name;
    EXPECT_EQ(device.RowText(1), c.row1) << c.name;
    EXPECT_EQ(device.Shown().CursorColumn(), c.column) << c.name;
    EXPECT_EQ(device.Shown().CursorRow(), c.row) << c.name;
  }
}

TEST(Console, WaitForEnterEchoesAtMost126PerLine) {
  TestDevice device;
  device.Type(std::string(130, 'q'));
  device.TypeCode(8);
  device.Type("zz\r");
  RunFlow(device, [] { WaitForEnter(); });
  // 126 echoed, then one taken back and two more: 127 cells on rows 1-2.
  EXPECT_EQ(device.RowText(1), std::string(80, 'q'));
  // The backspace leaves 125 of the 126 q, so the first z fills the line to 126 again and the
  // second is dropped. Row 2 holds q number 81 to 125, which is 45, and the one z.
  EXPECT_EQ(device.RowText(2), std::string(45, 'q') + "z");
  EXPECT_EQ(device.Shown().CursorRow(), 3);
}

TEST(Console, WaitForEnterBackspaceWritesLeftBlankLeft) {
  TestDevice device;
  device.Type("ab\b");
  device.TypeCode(13);
  RunFlow(device, [] {
    SetBackground(1);
    MoveCursor(10, 5);
    WaitForEnter();
  });
  EXPECT_EQ(device.RowText(5), "         a");
  // b stood in column 11. The blank over it carries background 1, so the erasing is a write in the
  // current colours.
  EXPECT_EQ(device.Shown().At(11, 5), (Cell{' ', 0x17}));
}

TEST(Console, PauseOfZeroReturnsAtOnce) {
  TestDevice device;
  RunFlow(device, [] {
    Pause(0);
    Pause(1);
    Pause(65535);
  });
  // A pause of zero never reaches the device, and 65535 must arrive as that many milliseconds, not
  // as a negative number.
  EXPECT_THAT(device.Pauses(), ElementsAre(Millis(1), Millis(65535)));
}

TEST(Console, TonesOfEighteenHertzOrLessAreIgnored) {
  TestDevice device;
  RunFlow(device, [] {
    StartTone(18);
    StartTone(0);
    StartTone(19);
    Pause(5);
    StopTone();
  });
  // The refused tones leave no trace, not even a silence, so a tone already sounding is not cut
  // off by them.
  EXPECT_THAT(device.Log(), ElementsAre("tone 19", "pause 5", "silence"));
}

TEST(Console, EveryWaitShowsTheScreenFirst) {
  TestDevice device;
  device.Type("\r");
  int shownBeforeKey = -1;
  RunFlow(device, [&] {
    WriteText("a");
    Pause(3);
    // Read inside the flow, when the pause has shown a and b is not yet written. The starting
    // value -1 would reveal a flow that never got here.
    shownBeforeKey = device.ShowCount();
    WriteText("b");
    ReadKeyCode();
  });
  EXPECT_EQ(shownBeforeKey, 1);
  EXPECT_EQ(device.ShowCount(), 3);  // the pause, the key read, the end
}

TEST(Console, CursorTypeHidesAndShows) {
  struct Case {
    Byte first, last;
    bool visible;
  };
  // To be visible a cursor must start on a line from 0 to 7 and not after its last line: 8, 8 is
  // in order but starts too low, and 5, 3 starts within the cell but is reversed.
  const Case cases[] = {{8, 0, false}, {6, 7, true}, {0, 7, true}, {7, 7, true}, {8, 8, false},
                        {5, 3, false}};
  for (const Case& c : cases) {
    TestDevice device;
    RunFlow(device, [&] { SetCursorType(c.first, c.last); });
    EXPECT_EQ(device.Shown().Cursor().visible, c.visible) << int(c.first) << "," << int(c.last);
  }
}

TEST(Console, BreakTakesEffectAfterTheNextWrite) {
  TestDevice device;
  device.BreakAt(Millis(10));
  device.Type("xyz");
  bool wroteAfterBreak = false;
  const int exitCode = RunFlow(device, [&] {
    MoveCursor(5, 7);
    WriteText("ab");
    Pause(20);  // the break is pressed during this pause
    MoveCursor(5, 8);  // not a write: nothing happens yet
    WriteText("cd");   // takes effect here, after the write
    wroteAfterBreak = true;
  });
  EXPECT_EQ(exitCode, 255);
  EXPECT_FALSE(wroteAfterBreak);
  EXPECT_EQ(device.RowText(7), "    ab");
  // The write is finished before the break is taken, so cd stands whole in front of ^C. The new
  // line after it puts the cursor in column 1 of row 9.
  EXPECT_EQ(device.RowText(8), "    cd^C");
  EXPECT_EQ(device.Shown().CursorColumn(), 1);
  EXPECT_EQ(device.Shown().CursorRow(), 9);
  EXPECT_EQ(device.KeysLeft(), 0);  // waiting keys are discarded
  EXPECT_EQ(device.ExitCode(), 255);
}

// Every kind of write looks for a break once it is done; what only moves the
// cursor or sets colours does not.
TEST(Console, EveryWriteTakesAPendingBreak) {
  struct Case {
    const char* name;
    void (*write)();
    std::string row1;  // "^C" lands where the write left the cursor
  };
  // EndLine has already moved to row 2 when ^C is written, so its row 1 stays empty. The bell code
  // and the empty text do not move the cursor, so there ^C starts the row.
  const Case cases[] = {
      {"WriteChar", [] { WriteChar('a'); }, "a^C"},
      {"WriteChar of a control code", [] { WriteChar(7); }, "^C"},
      {"WriteText", [] { WriteText("abc"); }, "abc^C"},
      {"WriteText of nothing", [] { WriteText(""); }, "^C"},
      {"WriteNumber", [] { WriteNumber(42); }, "42^C"},
      {"EndLine", [] { EndLine(); }, ""},
      {"ClearScreen", [] { ClearScreen(); }, "^C"},
  };
  for (const Case& c : cases) {
    TestDevice device;
    device.BreakAt(Millis(10));
    bool wentOn = false;
    const int exitCode = RunFlow(device, [&] {
      Pause(20);  // the break is pressed during this pause
      // These four calls run with the break pending. If one of them took it, c.write() would not
      // run and the WriteText case would show "^C" instead of "abc^C".
      MoveCursor(1, 1);
      SetForeground(2);
      SetBackground(1);
      SetCursorType(6, 7);
      c.write();
      wentOn = true;
    });
    EXPECT_EQ(exitCode, 255) << c.name;
    EXPECT_FALSE(wentOn) << c.name;
    EXPECT_EQ(device.RowText(1), c.row1) << c.name;
  }
}

// Code 8 steps one column left, down to column 1 and no further.
TEST(Console, BackspaceCodeStepsLeftToColumnOne) {
  const std::pair<Byte, int> cases[] = {{1, 1}, {2, 1}, {3, 2}, {80, 79}};
  for (const auto& [start, column] : cases) {
    const Byte from = start;
    TestDevice device;
    RunFlow(device, [&] {
      MoveCursor(from, 4);
      WriteChar(8);
    });
    EXPECT_EQ(device.Shown().CursorColumn(), column) << "from column " << int(from);
    EXPECT_EQ(device.Shown().CursorRow(), 4) << "from column " << int(from);
  }
}

TEST(Console, BreakWhileWaitingForAKeyEndsTheRead) {
  TestDevice device;
  device.TypeCodeAt(Millis(100), 'a');
  device.BreakAt(Millis(50));
  const int exitCode = RunFlow(device, [] {
    ReadKeyCode();
    WriteText("never");
  });
  EXPECT_EQ(exitCode, 255);
  EXPECT_EQ(device.RowText(1), "^C");
  // The clock stands at the break, 50, and not at the key's 100, so the read was ended at once and
  // did not wait for the key.
  EXPECT_EQ(device.Now(), Millis(50));
}

TEST(Console, BreakPendingAtTheEndEndsWith255) {
  TestDevice device;
  device.BreakAt(Millis(5));
  // No write follows the pause, so it is the end of the flow that has to take the break pressed at
  // 5.
  const int exitCode = RunFlow(device, [] { Pause(10); });
  EXPECT_EQ(exitCode, 255);
  EXPECT_EQ(device.RowText(1), "^C");
}

TEST(Console, EndOfInputEndsLikeABreak) {
  TestDevice device;
  // No Enter is queued: WaitForEnter echoes both letters and then asks for a key that does not
  // exist.
  device.Type("ab");
  const int exitCode = RunFlow(device, [] { WaitForEnter(); });
  EXPECT_EQ(exitCode, 255);
  EXPECT_EQ(device.RowText(1), "ab^C");
  EXPECT_EQ(device.Shown().CursorRow(), 2);
}

TEST(Console, NormalEndReturnsZeroAndKeepsTheScreen) {
  TestDevice device;
  const int exitCode = RunFlow(device, [] {
    SetForeground(15);
    MoveCursor(3, 3);
    WriteText("left");
  });
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(device.ExitCode(), 0);
  EXPECT_EQ(device.RowText(3), "  left");
  // The last colours stay in force after the end, and the cursor stays behind the text: column 3
  // plus four letters is 7.
  EXPECT_EQ(device.Shown().Attribute(), 0x0F);
  EXPECT_EQ(device.Shown().CursorColumn(), 7);
}

}  // namespace
}  // namespace console
