// The driver itself, on shell one-liners: what the end-to-end tests rely on
// (all output read by the time the exit is reported, modes seen through the
// master, resize reaching the program, pipes without a terminal).

#include "tests/support/pty_driver.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

namespace {

using Millis = std::chrono::milliseconds;
constexpr Millis kTimeout{10000};
const std::string kShell = "/bin/sh";

// The script travels as one argument after -c, so the shell parses its quotes, pipes and traps
// itself.
PtyProgram::Options Script(const std::string& script, std::vector<std::string> environment = {}) {
  return {.environment = std::move(environment), .arguments = {"-c", script}};
}

TEST(PtyDriver, ShowsOutputAndReportsExitWithUnchangedModes) {
  PtyProgram program(kShell, Script("echo \"$TERM $GREETING\"; exit 3", {"GREETING=czesc"}));
  EXPECT_EQ(program.WaitExit(kTimeout), 3);
  // Rows count from 1, so this is the first line of the screen.
  EXPECT_EQ(program.Screen().RowText(1), "xterm-256color czesc");
  EXPECT_TRUE(SameModes(program.ModesBefore(), program.ModesNow()))
      << ModeDifferences(program.ModesBefore(), program.ModesNow());
}

TEST(PtyDriver, SeesTheModesTheProgramLeft) {
  PtyProgram program(kShell, Script("stty raw -echo; exit 0"));
  EXPECT_EQ(program.WaitExit(kTimeout), 0);
  const termios now = program.ModesNow();
  EXPECT_FALSE(SameModes(program.ModesBefore(), now));
  // The modes belong to the terminal, not to the shell, so they can still be read after it has
  // exited: raw clears ICANON and -echo clears ECHO.
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u);
}

TEST(PtyDriver, ReadsEveryByteWrittenBeforeTheEnd) {
  PtyProgram program(kShell, Script("seq 1 20000"));
  ASSERT_EQ(program.WaitExit(kTimeout), 0);
  EXPECT_TRUE(program.Output().ends_with("\r\n19999\r\n20000\r\n"));
  // The newline after 20000 scrolls the screen once more and leaves the cursor on an empty row 25,
  // so the last number stands on row 24.
  EXPECT_EQ(program.Screen().RowText(24), "20000");
}

TEST(PtyDriver, ReportsDeathBySignal) {
  PtyProgram program(kShell, Script("echo ready; while :; do sleep 1; done"));
  // Seeing the text first proves that the shell is running its script before the signal goes out.
  ASSERT_TRUE(program.WaitForText("ready", kTimeout));
  program.Signal(SIGKILL);
  // A death by signal is reported the way a shell does it: SIGKILL is 9, so 137.
  EXPECT_EQ(program.WaitExit(kTimeout), 128 + SIGKILL);
}

TEST(PtyDriver, ResizeReachesTheProgramAndTheEmulator) {
  // A shell runs a trap only once its foreground command has finished, so the short sleeps bound
  // the delay before stty answers.
  PtyProgram program(kShell,
                     Script("trap 'stty size' WINCH; echo ready; while :; do sleep 0.05; done"));
  ASSERT_TRUE(program.WaitForText("ready", kTimeout));
  program.Resize(100, 30);
  // Resize takes columns first, while stty size prints rows first.
  EXPECT_TRUE(program.WaitForText("30 100", kTimeout));
  EXPECT_EQ(program.Screen().Columns(), 100);
  EXPECT_EQ(program.Screen().Rows(), 30);
}

TEST(PtyDriver, TypedBytesReachTheProgramWhileItsOutputIsRead) {
  // 20,000 bytes overfill the pty's input buffer, and the program's echo of
  // them its output buffer: the driver must read while it writes, or both
  // sides stall.
  PtyProgram program(
      kShell,
      Script("stty raw -echo; echo ready; head -c 20000 | tee /dev/stderr | wc -c; stty sane"));
  // The text comes after stty raw, so the bytes sent next meet neither line editing nor the
  // terminal's own echo.
  ASSERT_TRUE(program.WaitForText("ready", kTimeout));
  ASSERT_TRUE(program.Send(std::string(20000, 'x')));
  // The echoed bytes are all x, so these digits can only be the count from wc; head ends only
  // after all 20,000 bytes, so a lost one would time out here.
  EXPECT_TRUE(program.WaitForText("20000", kTimeout));
  EXPECT_EQ(program.WaitExit(kTimeout), 0);
}

TEST(PtyDriver, PipedRuns) {
  struct Case {
    const char* name;
    std::string script;
    PipedRun run;
    // Empty when the run was killed at its timeout instead of exiting.
    std::optional<int> exitCode;
    std::string output;
  };
  // In the first case echo adds the newline after abc only if neither input nor output is a
  // terminal. The last sends more than a Linux pipe holds by default, so the driver must cope with
  // a reader that leaves early.
  const std::vector<Case> cases = {
      {"keys from a pipe, output to a file",
       "cat; [ -t 0 ] || [ -t 1 ] || echo; echo no terminal",
       {.inputBytes = "abc"},
       0,
       "abc\nno terminal\n"},
      {"input from /dev/null", "cat; echo end", {.input = PipedRun::Input::kDevNull}, 0, "end\n"},
      {"input left open: killed at the timeout",
       "cat",
       {.inputBytes = "x", .closeInput = false, .timeout = Millis(300)},
       std::nullopt,
       "x"},
      {"program ends without reading", "exit 7", {.inputBytes = std::string(200000, 'x')}, 7, ""},
  };
  for (const Case& c : cases) {
    PipedRun run = c.run;
    run.arguments = {"-c", c.script};
    const PipedResult result = RunWithPipes(kShell, run);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
    // For the killed run this also checks that output written before the timeout is kept.
    EXPECT_EQ(result.output, c.output) << c.name;
    EXPECT_EQ(result.errors, "") << c.name;
  }
}

}  // namespace
