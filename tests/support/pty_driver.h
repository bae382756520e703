#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/vterm_screen.h"

// Runs a program in a pseudo-terminal of a given size, types into it, and
// feeds everything it writes into a VtermScreen.
class PtyProgram {
 public:
  using Millis = std::chrono::milliseconds;

  struct Options {
    int columns = 80;
    int rows = 25;
    // Extra "NAME=value" entries for the child's environment.
    std::vector<std::string> environment{};
    // Arguments after the program's name (the programs take none; the
    // driver's own tests run shell one-liners).
    std::vector<std::string> arguments{};
    // Starts the program the way a job-control shell does: in a process
    // group of its own in the terminal's foreground, under a parent that
    // stays in the terminal's session. Without it the program leads its own
    // session, and the kernel discards stop signals sent to its group
    // (orphaned: no parent in the session to continue it), so Ctrl+Z and
    // SIGTSTP cannot stop it.
    bool jobControl = false;
    // Standard output to an anonymous file rather than the terminal, as in
    // `program > file`; FileOutput() reads it. Input and standard error stay
    // on the terminal.
    bool outputToFile = false;
  };

  PtyProgram(const std::string& path, Options options);
  ~PtyProgram();  // kills the program if it still runs
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // Types `bytes` in one write when they fit the pty's buffer; reads the
  // program's output meanwhile so that neither side can block the other.
  // False when the bytes could not all be written within `timeout`.
  bool Send(std::string_view bytes, Millis timeout = Millis(10000));
  // Reads output until `done` holds for the screen, or `timeout` passes, or
  // the program's output has ended without `done` holding.
  bool WaitFor(const std::function<bool(const VtermScreen&)>& done, Millis timeout);
  bool WaitForText(std::string_view utf8, Millis timeout);
  // Reads output until the program ends; its exit code, or 128 + the signal
  // that ended it; nothing on timeout. Everything it wrote has been read
  // when this returns a value.
  std::optional<int> WaitExit(Millis timeout);
  // Reads whatever output is there now, without waiting for more.
  void Drain();
  // Reads output until the program is stopped (by SIGTSTP, SIGSTOP ...);
  // false if it is not within `timeout`.
  bool WaitStopped(Millis timeout);
  // Shows `bytes` in the emulator as if another program had written them to
  // the terminal (a shell while the program is stopped).
  void FeedScreen(std::string_view bytes) { screen_.Feed(bytes); }

  // Sets the window size on the pty (the kernel sends SIGWINCH to the
  // program) and resizes the emulator to match.
  void Resize(int columns, int rows);
  // Stops the terminal's output, as Ctrl+S or Scroll Lock does: from then on
  // a write by the program to the terminal blocks. ResumeOutput lets it go on.
  void StopOutput() { SetOutputFlow(TCOOFF); }
  void ResumeOutput() { SetOutputFlow(TCOON); }
  // Closes the terminal's side of the pty, as closing a terminal window does:
  // the program's terminal hangs up. Output and modes are no longer read.
  void CloseTerminal();
  // Types `bytes` over and over, as fast as the program takes them (with
  // `gap` between writes), from a child process, until StopTyping or the
  // end of the program; meanwhile the driver goes on reading the output.
  void KeepTyping(std::string bytes, Millis gap = Millis(0));
  void StopTyping();
  // Sends `signal` to the program (not to the stand-in shell).
  void Signal(int signal);
  pid_t Pid() const { return programPid_; }
  // The terminal's foreground process group; -1 once the terminal is closed.
  pid_t ForegroundGroup() const;
  // True once the program has been reaped.
  bool Exited() const { return exitCode_.has_value(); }
  // The signal the program died of, once reaped; nothing when it exited.
  std::optional<int> DeathSignal() const { return deathSignal_; }
  // User plus system CPU time of the program, known once it has been reaped.
  std::chrono::microseconds CpuTime() const { return cpuTime_; }

  const VtermScreen& Screen() const { return screen_; }
  const std::string& Output() const { return output_; }
  // What the program wrote to standard output with outputToFile.
  std::string FileOutput() const;
  // The pty's terminal modes before the start, and now.
  const termios& ModesBefore() const { return before_; }
  termios ModesNow() const;

 private:
  // Reads what is there; false once the output has ended (EIO: no writer left).
  bool ReadAvailable();
  // Waits up to `wait` for output and reads it.
  void PollAndRead(Millis wait);
  bool Reap(int options);
  // tcflow on the program's side of the pty: on the master it would stop
  // what is typed instead.
  void SetOutputFlow(int action);

  int master_ = -1;
  pid_t typist_ = -1;      // the child of KeepTyping
  pid_t pid_ = -1;         // the child: the program, or the stand-in shell
  pid_t programPid_ = -1;  // the program
  bool outputEnded_ = false;
  std::optional<int> exitCode_;
  std::optional<int> deathSignal_;
  std::chrono::microseconds cpuTime_{0};
  int outputFile_ = -1;
  termios before_{};
  VtermScreen screen_;
  std::string output_;
};

// True when the modes that a program may change (flags, control characters)
// are the same.
bool SameModes(const termios& a, const termios& b);
// The differing mode fields, for failure messages; empty when SameModes.
std::string ModeDifferences(const termios& a, const termios& b);

// A run of a program without a terminal: standard input from a pipe or from
// /dev/null, standard output and error into anonymous files.
struct PipedRun {
  enum class Input { kPipe, kDevNull };
  Input input = Input::kPipe;
  // Written to the pipe at the start.
  std::string inputBytes{};
  // Closes the pipe after the bytes (end of input); otherwise it stays open
  // until the program ends or the timeout kills it.
  bool closeInput = true;
  std::chrono::milliseconds timeout{10000};
  std::vector<std::string> environment{};
  std::vector<std::string> arguments{};
};

struct PipedResult {
  // Exit code, or 128 + signal; nothing when the timeout killed it.
  std::optional<int> exitCode;
  std::string output;
  std::string errors;
  std::chrono::microseconds cpuTime{0};
  std::chrono::milliseconds wallTime{0};
};

PipedResult RunWithPipes(const std::string& path, const PipedRun& run);
