#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <optional>
#include <string_view>

namespace console {

// Signals that came since the last look, as their handlers recorded them or
// as they were found pending.
struct ArrivedSignals {
  bool interrupt = false;  // SIGINT: a break request from outside
  bool stop = false;       // SIGTSTP: suspend
  bool resume = false;     // SIGCONT: continued after a stop
  bool resize = false;     // SIGWINCH
  // A signal whose default action ends the process (SIGTERM, SIGHUP, SIGUSR1,
  // the real-time signals ...) or a hang-up: the program must die by it.
  std::optional<int> ending;
};

// The terminal's mode while a program runs, and everything that gives it
// back: termios (raw input, no signals from keys), the signal handlers and
// mask, and a crash handler that restores the terminal before the process
// dies. Handlers only record signals; the handled signals stay blocked except
// inside the waits that pass WaitMask() to ppoll, and every look at them
// also takes those pending, so a wait that never sleeps (input always ready)
// still sees them. One instance at a time: signal handlers are process-wide.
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
  // Whether the program may change the terminal: input is no terminal, or
  // the program's process group is the terminal's foreground, or the
  // terminal cannot stop it for trying (SIGTTOU ignored or blocked).
  bool MayChangeTerminal() const;

  // Raw input: bytes as typed, no echo, Ctrl+C and Ctrl+Z as bytes 3 and 26,
  // output passed through untouched. Nothing when input is no terminal.
  // From the background it waits, stopped, until the shell gives the program
  // the terminal; it returns at once, not raw, when an ending signal came.
  void EnterRaw();
  // The termios found at the start, once written output has drained, or at
  // once when the output may never drain (a dying program). Left alone while
  // the shell has the terminal.
  enum class Drain { kWait, kNow };
  void RestoreTermios(Drain drain = Drain::kWait);
  // Forgets typed-ahead input the terminal holds.
  void FlushInput();
  // Termios, signal handlers and the signal mask as they were at the start.
  // Returns the ending signal that came and was not acted on, which the
  // caller must then die by.
  std::optional<int> Leave(Drain drain = Drain::kWait);
  // Whether an ending signal has come and waits to be acted on.
  bool EndingSignalPending();
  // The terminal hung up (its input failed or ended): recorded as a SIGHUP,
  // unless SIGHUP was ignored at the start. False when it was.
  bool RecordHangUp();

  // Returns and forgets the signals recorded since the last call.
  ArrivedSignals TakeArrived();
  // Stops the process as a terminal's Ctrl+Z would (the whole job when it
  // is in the terminal's foreground) and returns once it is continued, with
  // the SIGCONT that continued it consumed.
  void StopProcess();
  // Silences the speaker and dies by `signal` with its default action;
  // everything else is restored already.
  [[noreturn]] void DieBy(int signal);

 private:
  void InstallHandlers();
  void RestoreHandlers();
  bool SetTermiosLettingSignalsIn(int when, const struct termios& settings);
  void WaitStoppedUntilForeground();
  void StopBy(int stopSignal, bool wholeGroup);

  int inFd_;
  bool inputIsTerminal_;
  bool raw_ = false;
  bool suspendAllowed_ = false;
  bool ttouHeld_ = false;  // SIGTTOU ignored or blocked at the start
  bool left_ = false;
  sigset_t startMask_{};
  sigset_t waitMask_{};
  sigset_t recorded_{};
  std::array<struct sigaction, NSIG> previous_{};
  std::array<bool, NSIG> installed_{};
};

}  // namespace console
