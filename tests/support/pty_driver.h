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
    std::vector<std::string> environment;
  };

  PtyProgram(const std::string& path, Options options);
  ~PtyProgram();  // kills the program if it still runs
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  void Send(std::string_view bytes);
  // Reads output until `done` holds for the screen, or `timeout` passes.
  bool WaitFor(const std::function<bool(const VtermScreen&)>& done, Millis timeout);
  bool WaitForText(std::string_view utf8, Millis timeout);
  // Reads output until the program ends; its exit code, or 128 + the signal
  // that ended it; nothing on timeout.
  std::optional<int> WaitExit(Millis timeout);
  // Reads whatever output is there now, without waiting for more.
  void Drain();

  void Resize(int columns, int rows);
  void Signal(int signal);
  pid_t Pid() const { return pid_; }

  const VtermScreen& Screen() const { return screen_; }
  const std::string& Output() const { return output_; }
  // The pty's terminal modes before the start, and now.
  const termios& ModesBefore() const { return before_; }
  termios ModesNow() const;

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
  termios before_{};
  VtermScreen screen_;
  std::string output_;
};

// True when the modes that a program may change (flags, control characters)
// are the same.
bool SameModes(const termios& a, const termios& b);
