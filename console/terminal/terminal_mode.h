#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <optional>
#include <string_view>

namespace console {

// Signals that came since the last look, as their handlers recorded them.
struct ArrivedSignals {
  bool interrupt = false;  // SIGINT: a break request from outside
  bool stop = false;       // SIGTSTP: suspend
  bool resume = false;     // SIGCONT: continued after a stop
  bool resize = false;     // SIGWINCH
  // SIGTERM, SIGHUP or SIGQUIT: the program must die by it.
  std::optional<int> fatal;
};

// The terminal's mode while a program runs, and everything that gives it
// back: termios (raw input, no signals from keys), the signal handlers and
// mask, and a crash handler that restores the terminal before the process
// dies. Handlers only record signals; the handled signals stay blocked except
// inside the waits that pass WaitMask() to ppoll, so they are acted on there
// and nowhere else. One instance at a time: signal handlers are process-wide.
class TerminalMode {
 public:
  // Input from `inFd`; `crashOutFd` is where the crash handler writes
  // `crashBytes` (copied: at most kMaxCrashBytes).
  TerminalMode(int inFd, int crashOutFd, std::string_view crashBytes);
  // Leave() if it has not happened.
  ~TerminalMode();
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;

  static constexpr std::size_t kMaxCrashBytes = 64;

  bool InputIsTerminal() const { return inputIsTerminal_; }
  // Whether Ctrl+Z may stop the program: input is a terminal and SIGTSTP was
  // not ignored at the start.
  bool SuspendAllowed() const { return inputIsTerminal_ && suspendAllowed_; }
  // The signal mask for ppoll: the handled signals unblocked.
  const sigset_t& WaitMask() const { return waitMask_; }

  // Raw input: bytes as typed, no echo, Ctrl+C and Ctrl+Z as bytes 3 and 26,
  // output passed through untouched. Nothing when input is no terminal.
  void EnterRaw();
  // The termios found at the start, once written output has drained, or at
  // once when the output may never drain (a dying program).
  enum class Drain { kWait, kNow };
  void RestoreTermios(Drain drain = Drain::kWait);
  // Forgets typed-ahead input the terminal holds.
  void FlushInput();
  // Termios, signal handlers and the signal mask as they were at the start.
  void Leave(Drain drain = Drain::kWait);
  // Whether SIGTERM, SIGHUP or SIGQUIT has come and waits to be acted on.
  bool FatalSignalPending() const;

  // Returns and forgets the signals recorded since the last call.
  ArrivedSignals TakeArrived();
  // Stops the process as a terminal's Ctrl+Z would (the whole job when it
  // is in the terminal's foreground) and returns once it is continued, with
  // the SIGCONT that continued it consumed.
  void StopProcess();
  // Dies by `signal` with its default action; everything is restored already.
  [[noreturn]] void DieBy(int signal);

 private:
  void InstallHandlers();
  void RestoreHandlers();

  int inFd_;
  bool inputIsTerminal_;
  bool raw_ = false;
  bool suspendAllowed_ = false;
  bool left_ = false;
  sigset_t startMask_{};
  sigset_t waitMask_{};
  std::array<struct sigaction, NSIG> previous_{};
  std::array<bool, NSIG> installed_{};
};

}  // namespace console
