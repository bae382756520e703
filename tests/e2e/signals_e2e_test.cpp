// Signals against the real programs in a pseudo-terminal: every signal whose
// default action ends a process, signals under a flood of input, signals
// during the last write, a hang-up, and jobs stopped or started in the
// background of a real interactive bash.

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "tests/e2e/effects_demo_run.h"
#include "tests/e2e/terminal_checks.h"
#include "tests/e2e/typing_timer_run.h"
#include "tests/support/pty_driver.h"

namespace {

using Millis = std::chrono::milliseconds;
using e2e_checks::AutoWrapOn;
using e2e_checks::ExpectEndedWhileHeld;
using e2e_checks::HeldInWrite;
using e2e_checks::kGone;
using e2e_checks::ModesAsBefore;
using e2e_checks::SignalName;
using typing_timer_e2e::FieldScreen;
using typing_timer_e2e::TypingTimer;

constexpr Millis kTimeout{20000};
using console::kBreakExitCode;

// The terminal is as the shell left it: modes, cursor, auto-wrap.
void ExpectTheTerminalGivenBack(PtyProgram& program) {
  EXPECT_TRUE(ModesAsBefore(program));
  EXPECT_TRUE(program.Screen().CursorVisible());
  EXPECT_TRUE(AutoWrapOn(program));
}

::testing::AssertionResult ShowsField(PtyProgram& program, std::string_view field,
                                      VtermScreen::View view = {}) {
  const console::Screen expected = FieldScreen(field);
  const auto matches = [&](const VtermScreen& screen) {
    return screen.DifferencesFrom(expected, view).empty();
  };
  if (program.WaitFor(matches, kTimeout)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << program.Screen().DifferencesFrom(expected, view);
}

// Whether the program has ended, and how: what a failed wait for a screen
// does not say.
std::string HowItEnded(PtyProgram& program) {
  const std::optional<int> exitCode = program.WaitExit(Millis(200));
  if (!exitCode) return "; it is still running";
  if (const std::optional<int> signal = program.DeathSignal()) {
    return "; it was ended by " + SignalName(*signal);
  }
  return "; it ended with exit code " + std::to_string(*exitCode);
}

// typing_timer started by `bash -c "<command> exec typing_timer <redirect>"`.
PtyProgram TypingTimerUnderBash(const std::string& command, const std::string& redirect = "",
                                PtyProgram::Options options = {}) {
  options.arguments = {"-c", command + "exec " + std::string(TYPING_TIMER_PATH) + redirect};
  return PtyProgram("/bin/bash", std::move(options));
}

// Every signal whose default action ends the process, except SIGKILL and
// SIGSTOP's kin, which no program can catch.
std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM,
                              SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSTKFLT, SIGXCPU,
                              SIGXFSZ, SIGSYS,  SIGTRAP, SIGABRT, SIGSEGV, SIGBUS,
                              SIGFPE,  SIGILL};
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

TEST(SignalsE2e, EveryEndingSignalRestoresTheTerminalAndEndsTheProgramByIt) {
  for (const int signal : EndingSignals()) {
    SCOPED_TRACE(SignalName(signal));
    TypingTimer timer;
    PtyProgram& program = timer.Program();
    ASSERT_TRUE(timer.ShowsField(""));
    program.Signal(signal);
    const std::optional<int> exitCode = program.WaitExit(kGone);
    ASSERT_TRUE(exitCode.has_value()) << "still there a second after the signal";
    EXPECT_EQ(program.DeathSignal(), signal) << "exit " << *exitCode;
    ExpectTheTerminalGivenBack(program);
  }
}

// `trap '' SIG` (or nohup) before the start: the program goes on as if
// nothing came, and ends normally.
TEST(SignalsE2e, ASignalIgnoredAtTheStartStaysIgnored) {
  for (const int signal : {SIGHUP, SIGTERM, SIGUSR1, SIGALRM, SIGRTMIN + 3}) {
    SCOPED_TRACE(SignalName(signal));
    PtyProgram program = TypingTimerUnderBash("trap '' " + std::to_string(signal) + "; ");
    ASSERT_TRUE(ShowsField(program, ""));
    program.Signal(signal);
    ASSERT_TRUE(program.Send("ab"));
    ASSERT_TRUE(ShowsField(program, "ab")) << "the program no longer takes keys" << HowItEnded(program);
    ASSERT_TRUE(program.Send("\r"));
    EXPECT_EQ(program.WaitExit(kTimeout), 0);
    EXPECT_TRUE(ModesAsBefore(program));
  }
}

// A file size limit the program's output exceeds: the kernel's SIGXFSZ ends
// it, with the terminal's modes given back.
TEST(SignalsE2e, AFileSizeLimitEndsTheProgramBySigxfszWithTheModesRestored) {
  PtyProgram program = TypingTimerUnderBash("ulimit -f 1; ", "", {.outputToFile = true});
  const std::optional<int> exitCode = program.WaitExit(kTimeout);
  ASSERT_TRUE(exitCode.has_value());
  EXPECT_EQ(program.DeathSignal(), SIGXFSZ) << "exit " << *exitCode;
  EXPECT_TRUE(ModesAsBefore(program));
}

// Keys arriving faster than the program uses them (the field is full, so it
// reads and drops them as fast as it can) never keep a signal out.
TEST(SignalsE2e, SignalsActAtOnceWhateverTheInputRate) {
  struct Rate {
    const char* name;
    std::string bytes;
    Millis gap;
  };
  const std::vector<Rate> rates = {
      {"flat out, one key a write", "q", Millis(0)},
      {"flat out, 4 KiB a write", std::string(4096, 'q'), Millis(0)},
      {"a key a millisecond", "q", Millis(1)},
      {"a paste of two-byte letters every 10 ms", std::string(2000, 'q') + "\xc5\x82", Millis(10)},
  };
  struct Ending {
    int signal;
    std::optional<int> deathSignal;
    int exitCode;
  };
  const std::vector<Ending> endings = {
      {SIGTERM, SIGTERM, 128 + SIGTERM},
      {SIGHUP, SIGHUP, 128 + SIGHUP},
      {SIGUSR1, SIGUSR1, 128 + SIGUSR1},
      {SIGINT, std::nullopt, kBreakExitCode},
  };
  for (const Rate& rate : rates) {
    for (const Ending& ending : endings) {
      SCOPED_TRACE(std::string(rate.name) + ", " + SignalName(ending.signal));
      TypingTimer timer;
      PtyProgram& program = timer.Program();
      ASSERT_TRUE(timer.ShowsField(""));
      program.KeepTyping(rate.bytes, rate.gap);
      ASSERT_TRUE(timer.ShowsField("qqqqqqqqqq"));
      program.Signal(ending.signal);
      const std::optional<int> exitCode = program.WaitExit(kGone);
      ASSERT_TRUE(exitCode.has_value()) << "still there a second after the signal";
      EXPECT_EQ(*exitCode, ending.exitCode);
      EXPECT_EQ(program.DeathSignal(), ending.deathSignal);
      program.StopTyping();
      EXPECT_TRUE(ModesAsBefore(program));
    }
  }
}

// The offset of the program's standard input (a file), from
// /proc/<pid>/fdinfo/0; -1 when unknown.
long InputOffset(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/fdinfo/0");
  std::string label;
  long offset = -1;
  file >> label >> offset;  // "pos: <offset>" comes first
  return label == "pos:" && file ? offset : -1;
}

::testing::AssertionResult ReadsPast(PtyProgram& program, long offset) {
  const auto past = [&](const VtermScreen&) { return InputOffset(program.Pid()) > offset; };
  if (offset <= 0 || program.WaitFor(past, kTimeout)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "input read to " << InputOffset(program.Pid()) << ", not past " << offset;
}

// The same from input that never runs dry, so that no wait for a key ever
// sleeps. Letters echo and click until the field is full; NUL keys, and
// letters past the field's limit, neither draw nor click, so neither a
// write nor a pause lets the signal in: only a look at those pending does.
TEST(SignalsE2e, SignalsActAtOnceUnderEndlessInput) {
  struct Input {
    const char* name;
    std::string command;   // run by bash first
    std::string redirect;  // typing_timer's input
    std::string field;     // shown before the signal
    // The signal waits until the program has read this far into its input
    // (a file): past the keys that click, to where it only reads.
    long readPast = 0;
  };
  // 2 MB of letters, read as keys for seconds; unlinked once open.
  const std::string pasteFile =
      "f=$(mktemp); head -c 2000000 /dev/zero | tr '\\0' q > \"$f\"; exec 3< \"$f\"; rm \"$f\"; ";
  const std::vector<Input> inputs = {
      {"letters from an endless pipe", "", " < <(tr '\\0' q </dev/zero)", "qqqqqqqqqq"},
      {"NUL keys from /dev/zero", "", " < /dev/zero", ""},
      {"a file of letters, all but ten past the field's limit", pasteFile, " <&3 3<&-",
       "qqqqqqqqqq", 8192},
  };
  for (const Input& input : inputs) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
      SCOPED_TRACE(std::string(input.name) + ", " + SignalName(signal));
      PtyProgram program = TypingTimerUnderBash(input.command, input.redirect);
      ASSERT_TRUE(ShowsField(program, input.field));
      ASSERT_TRUE(ReadsPast(program, input.readPast));
      program.Signal(signal);
      const std::optional<int> exitCode = program.WaitExit(kGone);
      if (!exitCode) {
        ADD_FAILURE() << "still there a second after the signal";
        continue;
      }
      if (signal == SIGINT) {
        EXPECT_EQ(*exitCode, kBreakExitCode);
      } else {
        EXPECT_EQ(program.DeathSignal(), signal) << "exit " << *exitCode;
      }
    }
  }
}

// Ignored at the start and sent while the program reads NUL keys from
// /dev/zero, so that it comes between the program's waits, with the
// signals it handles blocked: still ignored, where a blocked signal would
// be kept pending and taken at the next look.
TEST(SignalsE2e, ASignalIgnoredAtTheStartStaysIgnoredThoughItComesBetweenWaits) {
  constexpr Millis kLongAfterALook(500);
  for (const int signal : {SIGHUP, SIGTERM, SIGINT}) {
    SCOPED_TRACE(SignalName(signal));
    PtyProgram program =
        TypingTimerUnderBash("trap '' " + std::to_string(signal) + "; ", " < /dev/zero");
    ASSERT_TRUE(ShowsField(program, ""));
    program.Signal(signal);
    if (program.WaitExit(kLongAfterALook)) {
      ADD_FAILURE() << "ended by the ignored signal" << HowItEnded(program);
      continue;
    }
    program.Signal(SIGUSR1);
    ASSERT_TRUE(program.WaitExit(kGone).has_value()) << "still there a second after SIGUSR1";
    EXPECT_EQ(program.DeathSignal(), SIGUSR1);
  }
}

// Enter at the field with the terminal's output stopped: the program is held
// in the writes of its end.
::testing::AssertionResult HeldInTheLastWrites(TypingTimer& timer) {
  PtyProgram& program = timer.Program();
  if (auto shown = timer.ShowsField(""); !shown) return shown;
  if (!program.Send("ab")) return ::testing::AssertionFailure() << "keys not sent";
  if (auto shown = timer.ShowsField("ab"); !shown) return shown;
  program.StopOutput();
  if (!program.Send("\r")) return ::testing::AssertionFailure() << "Enter not sent";
  return HeldInWrite(program);
}

// A signal then still ends it, by that signal.
TEST(SignalsE2e, AnEndingSignalDuringTheLastWritesEndsTheProgramByIt) {
  for (const int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR2, SIGALRM}) {
    SCOPED_TRACE(SignalName(signal));
    TypingTimer timer;
    ASSERT_TRUE(HeldInTheLastWrites(timer));
    ExpectEndedWhileHeld(timer.Program(), signal);
  }
}

// SIGINT while the writes of the end are held: a break that comes before
// the end is not lost. It waits for the terminal to take output again, and
// then, with nothing left to break into, ends the program by SIGINT.
TEST(SignalsE2e, ASigintDuringTheLastWritesEndsTheProgramByIt) {
  TypingTimer timer;
  PtyProgram& program = timer.Program();
  ASSERT_TRUE(HeldInTheLastWrites(timer));
  program.Signal(SIGINT);
  program.ResumeOutput();
  const std::optional<int> exitCode = program.WaitExit(kTimeout);
  ASSERT_TRUE(exitCode.has_value());
  EXPECT_EQ(program.DeathSignal(), SIGINT) << "exit " << *exitCode;
  ExpectTheTerminalGivenBack(program);
}

// Closing the window: the program's terminal hangs up, and the program dies
// by SIGHUP, whether it leads the session or runs as a shell's job, and
// whether it waits for a key or takes a flood of them. With SIGHUP ignored
// at the start (`trap '' HUP`), the hang-up is only the end of its input.
TEST(SignalsE2e, AClosedTerminalEndsTheProgramBySighup) {
  struct Case {
    const char* name;
    bool jobControl;
    bool typing;
    bool hupIgnored;
  };
  const std::vector<Case> cases = {
      {"session leader, waiting for a key", false, false, false},
      {"session leader, keys flooding in", false, true, false},
      {"a shell's job, waiting for a key", true, false, false},
      {"a shell's job, keys flooding in", true, true, false},
      {"SIGHUP ignored, session leader, waiting for a key", false, false, true},
      // As a job, the stand-in shell leads the session, and the kernel's
      // SIGHUP ends it whatever the program does.
      {"SIGHUP ignored, session leader, keys flooding in", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyProgram program =
        TypingTimerUnderBash(c.hupIgnored ? "trap '' HUP; " : "", "", {.jobControl = c.jobControl});
    ASSERT_TRUE(ShowsField(program, ""));
    if (c.typing) program.KeepTyping("q");
    program.CloseTerminal();
    const std::optional<int> exitCode = program.WaitExit(kGone);
    ASSERT_TRUE(exitCode.has_value()) << "still there a second after the hang-up";
    if (c.hupIgnored) {
      EXPECT_EQ(*exitCode, kBreakExitCode) << "not the end of input";
      EXPECT_EQ(program.DeathSignal(), std::nullopt);
    } else {
      EXPECT_EQ(program.DeathSignal(), SIGHUP) << "exit " << *exitCode;
    }
  }
}

// Ctrl+C typed or SIGINT sent while effects_demo animates: the break is
// noticed after the next write, not at the next key wait, so the script
// stops at once (it would play on for seconds otherwise).
TEST(SignalsE2e, ABreakDuringTheSlideOrTheRiseEndsEffectsDemoAtOnce) {
  const effects_demo_e2e::ExpectedScreens script = effects_demo_e2e::ScriptScreens();
  for (const std::string_view animation : {"Napis wiezdzajacy", "Napis wjezdzajacy od dolu"}) {
    for (const bool typed : {true, false}) {
      SCOPED_TRACE(std::string(animation) + (typed ? ", Ctrl+C" : ", SIGINT"));
      PtyProgram program(EFFECTS_DEMO_PATH, {});
      ASSERT_TRUE(effects_demo_e2e::Shows(program, script.firstPrompt));
      ASSERT_TRUE(program.Send("\r"));
      ASSERT_TRUE(program.WaitForText(animation, kTimeout));
      if (typed) {
        ASSERT_TRUE(program.Send("\x03"));
      } else {
        program.Signal(SIGINT);
      }
      EXPECT_EQ(program.WaitExit(kGone), kBreakExitCode) << "not ended a second after the break";
      EXPECT_TRUE(ModesAsBefore(program));
    }
  }
}

// `setsid -w typing_timer` in a terminal: the program is in a session of its
// own, which has no controlling terminal, and reads a terminal that is not
// its controlling one. No job control can stop it for that terminal, so it
// is nobody's background: it takes the terminal and runs as usual.
TEST(SignalsE2e, OnATerminalThatIsNotItsControllingOneTheProgramRunsAsUsual) {
  PtyProgram program("/usr/bin/setsid", {.arguments = {"-w", TYPING_TIMER_PATH}});
  // The program is setsid's child; one that fails to end is killed with it
  // (while setsid is not reaped, its pid is still its own).
  struct KillChildren {
    const PtyProgram& parent;
    ~KillChildren() {
      if (parent.Exited()) return;
      const std::string pid = std::to_string(parent.Pid());
      std::ifstream children("/proc/" + pid + "/task/" + pid + "/children");
      for (pid_t child = 0; children >> child;) kill(child, SIGKILL);
    }
  } killChildren{program};
  ASSERT_TRUE(ShowsField(program, ""));
  EXPECT_TRUE(typing_timer_e2e::RawInput(program.ModesNow()));
  ASSERT_TRUE(program.Send("ab"));
  ASSERT_TRUE(ShowsField(program, "ab"));
  ASSERT_TRUE(program.Send("\r"));
  EXPECT_EQ(program.WaitExit(kTimeout), 0);
  EXPECT_TRUE(program.WaitForText("Napisales: ab", kTimeout));
  ExpectTheTerminalGivenBack(program);
}

// A real interactive bash in the pty, with job control.
class Bash {
 public:
  Bash()
      : program_("/bin/bash", {.environment = {"PS1=$ ", "HISTFILE=/dev/null"},
                               .arguments = {"--norc", "--noprofile", "-i"}}) {}

  PtyProgram& Program() { return program_; }
  // Types a command line.
  ::testing::AssertionResult Run(const std::string& line) {
    if (program_.Send(line + "\r")) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << line << "\" not typed";
  }
  // Waits for `text` in what was written since the last wait.
  ::testing::AssertionResult Says(std::string_view text, Millis timeout = kTimeout) {
    const auto found = [&](const VtermScreen&) {
      return program_.Output().find(text, seen_) != std::string::npos;
    };
    if (program_.WaitFor(found, timeout)) {
      seen_ = program_.Output().find(text, seen_) + text.size();
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "never said \"" << text << "\"; the screen:\n"
                                         << program_.Screen().RowText(program_.Screen().Rows());
  }
  // Sends `signal` to job 1, which is stopped, and continues it in the
  // background as `bg` does: bash itself continues it after SIGTERM and SIGHUP
  // only, and a stopped process acts on no other signal. Then the job's end
  // as bash reports it: 128 + the signal that ended it.
  ::testing::AssertionResult KillStoppedJob(int signal) {
    const std::string name = sigabbrev_np(signal);
    if (auto typed = Run("p=$(jobs -p %1); kill -" + name + " %1; bg %1 2>/dev/null; wait $p; " +
                         "echo \"status=$?.\"");
        !typed) {
      return typed;
    }
    return Says("status=" + std::to_string(128 + signal) + ".");
  }

 private:
  PtyProgram program_;
  std::size_t seen_ = 0;
};

// The field's prompt, as typing_timer writes it.
constexpr std::string_view kFieldPrompt = "Wpisz cos i wcisnij ENTER";

TEST(SignalsE2e, AStoppedJobIsKilledByEverySignalThatEndsIt) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGUSR1}) {
    SCOPED_TRACE(SignalName(signal));
    Bash bash;
    ASSERT_TRUE(bash.Says("$ "));
    ASSERT_TRUE(bash.Run(TYPING_TIMER_PATH));
    ASSERT_TRUE(bash.Says(kFieldPrompt));
    ASSERT_TRUE(bash.Program().Send("\x1a"));
    ASSERT_TRUE(bash.Says("Stopped"));
    EXPECT_TRUE(bash.KillStoppedJob(signal));
  }
}

TEST(SignalsE2e, AJobStartedInTheBackgroundWaitsStoppedAndIsKillable) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(SignalName(signal));
    Bash bash;
    ASSERT_TRUE(bash.Says("$ "));
    ASSERT_TRUE(bash.Run(std::string(TYPING_TIMER_PATH) + " &"));
    ASSERT_TRUE(bash.Run("sleep 0.2; jobs -l"));
    ASSERT_TRUE(bash.Says("Stopped (tty output)"));
    EXPECT_TRUE(bash.KillStoppedJob(signal));
  }
}

// `trap '' TSTP` in a job-control shell: whoever started the program wants
// no suspend, so Ctrl+Z leaves it running, and the keys after it count.
TEST(SignalsE2e, CtrlZWithSigtstpIgnoredLeavesTheJobRunning) {
  Bash bash;
  ASSERT_TRUE(bash.Says("$ "));
  ASSERT_TRUE(
      bash.Run("trap '' TSTP; " + std::string(TYPING_TIMER_PATH) + "; echo \"status=$?.\""));
  ASSERT_TRUE(bash.Says(kFieldPrompt));
  ASSERT_TRUE(
      bash.Program().Send("a\x1a"
                          "b\r"));
  EXPECT_TRUE(bash.Says("status=0."));
  EXPECT_NE(bash.Program().Output().find("Napisales: ab"), std::string::npos);
}

// The cells of a window larger than the grid that are not blank in the
// terminal's own colours.
std::string TextAroundTheGrid(const VtermScreen& screen) {
  std::string found;
  for (int row = 1; row <= screen.Rows(); ++row) {
    for (int column = 1; column <= screen.Columns(); ++column) {
      const bool inGrid = column <= console::kColumns && row <= console::kRows;
      if (inGrid || screen.BlankInDefaultColours(column, row) || found.size() > 60) continue;
      found.append("(").append(std::to_string(column)).append(",");
      found.append(std::to_string(row)).append(") ");
    }
  }
  return found;
}

// Ctrl+Z, the window resized and a command run at bash's prompt, `fg`: bash
// holds the terminal's foreground while the job is stopped, so the resize's
// SIGWINCH goes to bash alone, and the program learns the new size only by
// asking for it when it is continued. It draws for that size at once: the
// part of the grid around the cursor, and nothing of the command's output
// left around the grid.
TEST(SignalsE2e, AWindowResizedWhileTheJobIsStoppedIsDrawnForItsNewSizeAtFg) {
  struct Size {
    int columns;
    int rows;
  };
  const Size sizes[] = {{80, 3}, {40, 25}, {100, 30}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    Bash bash;
    PtyProgram& program = bash.Program();
    ASSERT_TRUE(bash.Says("$ "));
    ASSERT_TRUE(bash.Run(TYPING_TIMER_PATH));
    ASSERT_TRUE(bash.Says(kFieldPrompt));
    ASSERT_TRUE(program.Send("ab"));
    ASSERT_TRUE(ShowsField(program, "ab"));
    ASSERT_TRUE(program.Send("\x1a"));
    ASSERT_TRUE(bash.Says("Stopped"));
    ASSERT_TRUE(bash.Says("$ "));
    ASSERT_EQ(program.ForegroundGroup(), program.Pid()) << "bash has not taken the terminal";
    program.Resize(size.columns, size.rows);
    // Every cell of the new window written: one line of digits a row.
    ASSERT_TRUE(bash.Run("printf '%0" + std::to_string(size.columns) + "d\\n' $(seq " +
                         std::to_string(size.rows) + ")"));
    ASSERT_TRUE(bash.Says("$ "));
    ASSERT_TRUE(bash.Run("fg"));
    const GridView view = ViewShowing(size.columns, size.rows, typing_timer_e2e::kFieldColumn + 2,
                                      typing_timer_e2e::kFieldRow);
    EXPECT_TRUE(ShowsField(program, "ab", view));
    EXPECT_EQ(TextAroundTheGrid(program.Screen()), "");
    ASSERT_TRUE(program.Send("c\r"));
    ASSERT_TRUE(bash.Says("Napisales: abc"));
    ASSERT_TRUE(bash.Run("echo \"status=$?.\""));
    EXPECT_TRUE(bash.Says("status=0."));
  }
}

// Started in the background, then brought to the foreground: the program
// takes the terminal only then, and runs as usual.
TEST(SignalsE2e, AJobStartedInTheBackgroundRunsOnceInTheForeground) {
  Bash bash;
  ASSERT_TRUE(bash.Says("$ "));
  ASSERT_TRUE(bash.Run(std::string(TYPING_TIMER_PATH) + " &"));
  ASSERT_TRUE(bash.Run("sleep 0.2; jobs -l"));
  ASSERT_TRUE(bash.Says("Stopped (tty output)"));
  ASSERT_TRUE(bash.Run("fg"));
  ASSERT_TRUE(bash.Says(kFieldPrompt));
  ASSERT_TRUE(bash.Program().Send("ab\r"));
  ASSERT_TRUE(bash.Says("Napisales: ab"));
  ASSERT_TRUE(bash.Run("echo \"status=$?.\""));
  EXPECT_TRUE(bash.Says("status=0."));
}

}  // namespace
