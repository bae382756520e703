#include "console/terminal/terminal_mode.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <span>

#include "console/process/fault_signals.h"
#include "console/sound/tone_silencer.h"

namespace console {

namespace {

// Handled signals that do not end the program: recorded by their handlers
// and acted on at the next look.
constexpr std::array kControlSignals = {SIGINT, SIGTSTP, SIGCONT, SIGWINCH};
// Signals whose default action ends the process, besides the crash signals
// and the real-time ones: recorded, and the program dies by the first that
// came once the terminal is restored. SIGPIPE is ignored instead, so that a
// closed terminal or pipe only makes writes fail.
constexpr std::array kEndingSignals = {SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                                       SIGALRM, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
                                       SIGSTKFLT, SIGXCPU, SIGXFSZ};
// More signals than these found pending at one look are left for the next.
constexpr int kMostTakenAtOnce = 64;
// How long a program that wants the terminal from the background, and could
// not be stopped for it, waits before it looks again.
constexpr timespec kForegroundRetry{0, 50'000'000};

bool IsEndingSignal(int signal) {
  return std::find(kEndingSignals.begin(), kEndingSignals.end(), signal) !=
             kEndingSignals.end() ||
         (signal >= SIGRTMIN && signal <= SIGRTMAX);
}

// What the crash handler restores. Plain data, set before the handlers are
// installed and read only by the handler.
struct CrashRestore {
  int inFd = -1;
  int outFd = -1;
  bool haveTermios = false;
  struct termios termios {};
  std::array<char, TerminalMode::kMaxCrashBytes> bytes{};
  std::size_t length = 0;
};

CrashRestore crashRestore;
volatile std::sig_atomic_t crashing = 0;
std::array<volatile std::sig_atomic_t, NSIG> arrived{};
// Set with any record, so that a look at the signals costs one read while
// none came.
volatile std::sig_atomic_t anyArrived = 0;

std::size_t Slot(int signal) { return static_cast<std::size_t>(signal); }

void Record(int signal) {
  arrived[Slot(signal)] = 1;
  anyArrived = 1;
}

bool Arrived(int signal) { return arrived[Slot(signal)] != 0; }

bool Take(int signal) {
  const bool came = Arrived(signal);
  arrived[Slot(signal)] = 0;
  return came;
}

// The first ending signal recorded, in signal-number order.
std::optional<int> FirstEndingArrived() {
  if (anyArrived == 0) return std::nullopt;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (Arrived(signal) && IsEndingSignal(signal)) return signal;
  }
  return std::nullopt;
}

// Records the signals of `set` that are pending: blocked, they never reach
// their handlers while the program is busy.
void TakePending(const sigset_t& set) {
  const timespec noWait{};
  for (int i = 0; i < kMostTakenAtOnce; ++i) {
    const int signal = sigtimedwait(&set, nullptr, &noWait);
    if (signal <= 0) return;
    Record(signal);
  }
}

// Only async-signal-safe calls; a crash inside the restore itself goes
// straight to the default action.
void OnCrash(int signal) {
  if (crashing == 0) {
    crashing = 1;
    SilenceToneNow();
    // A terminal whose output is stopped must not keep a dying process.
    const int flags = fcntl(crashRestore.outFd, F_GETFL);
    if (flags != -1) fcntl(crashRestore.outFd, F_SETFL, flags | O_NONBLOCK);
    std::size_t written = 0;
    while (written < crashRestore.length) {
      const ssize_t n = write(crashRestore.outFd, crashRestore.bytes.data() + written,
                              crashRestore.length - written);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    if (flags != -1) fcntl(crashRestore.outFd, F_SETFL, flags);
    if (crashRestore.haveTermios) tcsetattr(crashRestore.inFd, TCSANOW, &crashRestore.termios);
  }
  raise(signal);  // the handler was reset to the default action on entry
}

sigset_t SetOf(std::span<const int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : signals) sigaddset(&set, signal);
  return set;
}

sigset_t SetOf(int signal) { return SetOf(std::span<const int>(&signal, 1)); }

void SetTermios(int fd, int when, const struct termios& settings) {
  while (tcsetattr(fd, when, &settings) != 0 && errno == EINTR) {
  }
}

// Their default action changes nothing, so an ignored start says nothing.
bool AlwaysHandled(int signal) { return signal == SIGCONT || signal == SIGWINCH; }

bool IgnoredNow(int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

}  // namespace

TerminalMode::TerminalMode(int inFd, int crashOutFd, std::string_view crashBytes)
    : inFd_(inFd), inputIsTerminal_(isatty(inFd) == 1) {
  if (inputIsTerminal_ && tcgetattr(inFd, &crashRestore.termios) != 0) inputIsTerminal_ = false;
  crashRestore.inFd = inFd;
  crashRestore.outFd = crashOutFd;
  crashRestore.haveTermios = inputIsTerminal_;
  crashRestore.length = std::min(crashBytes.size(), kMaxCrashBytes);
  std::copy_n(crashBytes.begin(), crashRestore.length, crashRestore.bytes.begin());
  crashing = 0;
  for (auto& flag : arrived) flag = 0;
  anyArrived = 0;

  // A signal ignored at the start is left out: neither handled nor blocked.
  // Blocked, it would be kept pending though ignored, and taken at the next
  // look as if it had come to be handled.
  const auto record = [this](int signal) {
    if (!IgnoredNow(signal) || AlwaysHandled(signal)) sigaddset(&recorded_, signal);
  };
  sigemptyset(&recorded_);
  for (int signal : kControlSignals) record(signal);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (IsEndingSignal(signal)) record(signal);
  }
  sigprocmask(SIG_BLOCK, &recorded_, &startMask_);
  ttouHeld_ = IgnoredNow(SIGTTOU) || sigismember(&startMask_, SIGTTOU) == 1;
  waitMask_ = startMask_;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&recorded_, signal) == 1) sigdelset(&waitMask_, signal);
  }
  InstallHandlers();
}

TerminalMode::~TerminalMode() { Leave(); }

void TerminalMode::InstallHandlers() {
  // A signal ignored at the start (nohup, `trap '' SIG`, a shell without job
  // control) stays ignored: whoever started the program wants it so.
  const auto install = [this](int signal, void (*handler)(int), int flags) {
    struct sigaction& previous = previous_[Slot(signal)];
    sigaction(signal, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN && !AlwaysHandled(signal)) return;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
    installed_[Slot(signal)] = true;
  };
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&recorded_, signal) == 1) install(signal, Record, 0);
  }
  suspendAllowed_ = installed_[Slot(SIGTSTP)];
  // The process dies of the fault signals where they strike, after the crash
  // handler has restored the terminal. SIGSYS and SIGTRAP are raised by a
  // system call or an instruction as often as sent, and a blocked one raised
  // that way would kill the process without the handler.
  for (int signal : kFaultSignals) {
    install(signal, OnCrash, static_cast<int>(SA_RESETHAND | SA_NODEFER));
  }

  // A closed terminal or pipe must not kill the program: writes just fail.
  struct sigaction ignore {};
  sigemptyset(&ignore.sa_mask);
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous_[Slot(SIGPIPE)]);
  installed_[Slot(SIGPIPE)] = true;
}

void TerminalMode::RestoreHandlers() {
  for (std::size_t signal = 0; signal < installed_.size(); ++signal) {
    if (!installed_[signal]) continue;
    sigaction(static_cast<int>(signal), &previous_[signal], nullptr);
    installed_[signal] = false;
  }
}

bool TerminalMode::MayChangeTerminal() const {
  if (!inputIsTerminal_ || ttouHeld_) return true;
  // Not the controlling terminal (or hung up): it never stops the program.
  const pid_t foreground = tcgetpgrp(inFd_);
  return foreground == -1 || foreground == getpgrp();
}

// The handled signals are let in, so that one which comes while the call
// waits (for output to drain, or stopped for trying from the background)
// ends the wait with EINTR.
bool TerminalMode::SetTermiosLettingSignalsIn(int when, const struct termios& settings) {
  sigset_t blocked;
  sigprocmask(SIG_SETMASK, &waitMask_, &blocked);
  const int result = tcsetattr(inFd_, when, &settings);
  const int callErrno = errno;
  sigprocmask(SIG_SETMASK, &blocked, nullptr);
  errno = callErrno;
  return result == 0;
}

// Stopped as the terminal itself would stop a background job that changes
// its modes ("Stopped (tty output)"), until the shell continues it; an
// orphaned process group is not stopped, and looks again shortly.
void TerminalMode::WaitStoppedUntilForeground() {
  StopBy(SIGTTOU, false);
  if (MayChangeTerminal()) return;
  ppoll(nullptr, 0, &kForegroundRetry, &waitMask_);
}

void TerminalMode::EnterRaw() {
  if (!inputIsTerminal_) return;
  struct termios raw = crashRestore.termios;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // A pending ending signal wins over the terminal: the program dies instead.
  while (!EndingSignalPending()) {
    if (!MayChangeTerminal()) {
      WaitStoppedUntilForeground();
      continue;
    }
    // TCSADRAIN rather than TCSAFLUSH: keys typed before the start are kept.
    if (SetTermiosLettingSignalsIn(TCSADRAIN, raw)) {
      raw_ = true;
      return;
    }
    if (errno != EINTR) return;
  }
}

void TerminalMode::RestoreTermios(Drain drain) {
  if (!raw_) return;
  raw_ = false;
  // The shell has the terminal and its own modes set: not ours to change.
  if (!MayChangeTerminal()) return;
  if (drain == Drain::kWait) {
    while (!EndingSignalPending()) {
      if (SetTermiosLettingSignalsIn(TCSADRAIN, crashRestore.termios) || errno != EINTR) return;
    }
  }
  SetTermios(inFd_, TCSANOW, crashRestore.termios);
}

void TerminalMode::FlushInput() {
  if (inputIsTerminal_) tcflush(inFd_, TCIFLUSH);
}

std::optional<int> TerminalMode::Leave(Drain drain) {
  if (left_) return std::nullopt;
  left_ = true;
  RestoreTermios(EndingSignalPending() ? Drain::kNow : drain);
  TakePending(recorded_);
  // A SIGINT this late no longer breaks into anything: it ends the program.
  std::optional<int> ending = FirstEndingArrived();
  if (!ending && Arrived(SIGINT)) ending = SIGINT;
  RestoreHandlers();
  crashRestore = CrashRestore{};
  sigprocmask(SIG_SETMASK, &startMask_, nullptr);
  return ending;
}

bool TerminalMode::EndingSignalPending() {
  TakePending(recorded_);
  return FirstEndingArrived().has_value();
}

bool TerminalMode::RecordHangUp() {
  if (!installed_[Slot(SIGHUP)]) return false;
  Record(SIGHUP);
  return true;
}

ArrivedSignals TerminalMode::TakeArrived() {
  // The recorded signals are blocked here, so nothing changes under us.
  TakePending(recorded_);
  ArrivedSignals signals;
  signals.interrupt = Take(SIGINT);
  signals.stop = Take(SIGTSTP);
  signals.resume = Take(SIGCONT);
  signals.resize = Take(SIGWINCH);
  signals.ending = FirstEndingArrived();
  if (signals.ending) Take(*signals.ending);
  return signals;
}

void TerminalMode::StopProcess() {
  struct sigaction stopByDefault {};
  sigemptyset(&stopByDefault.sa_mask);
  stopByDefault.sa_handler = SIG_DFL;
  struct sigaction recorder {};
  sigaction(SIGTSTP, &stopByDefault, &recorder);

  const sigset_t tstp = SetOf(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  // Ctrl+Z stops the terminal's whole foreground job; elsewhere only us.
  const bool foreground = inputIsTerminal_ && tcgetpgrp(inFd_) == getpgrp();
  StopBy(SIGTSTP, foreground);
  // Continued. The caller resumes at once, so the SIGCONT that woke us is
  // taken here rather than left to ask for a second resume.
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &recorder, nullptr);
  const sigset_t cont = SetOf(SIGCONT);
  const timespec noWait{};
  sigtimedwait(&cont, nullptr, &noWait);
}

// While stopped, the terminal is the shell's and nothing is left to restore,
// so the signals that end a process do so by their default action: a shell
// sends SIGCONT after SIGTERM and SIGHUP only, and SIGINT or SIGUSR1 sent to
// a stopped job must end it all the same.
void TerminalMode::StopBy(int stopSignal, bool wholeGroup) {
  struct sigaction byDefault {};
  sigemptyset(&byDefault.sa_mask);
  byDefault.sa_handler = SIG_DFL;
  struct sigaction recorder {};
  sigemptyset(&recorder.sa_mask);
  recorder.sa_handler = Record;
  const auto forEachEnding = [this](auto&& act) {
    for (int signal = 1; signal < NSIG; ++signal) {
      if ((IsEndingSignal(signal) || signal == SIGINT) && installed_[Slot(signal)]) act(signal);
    }
  };
  sigset_t ending;
  sigemptyset(&ending);
  forEachEnding([&](int signal) {
    sigaction(signal, &byDefault, nullptr);
    sigaddset(&ending, signal);
  });
  // One that came just before dies here, the terminal already given back.
  sigprocmask(SIG_UNBLOCK, &ending, nullptr);
  if (wholeGroup) {
    kill(0, stopSignal);
  } else {
    raise(stopSignal);
  }
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  forEachEnding([&](int signal) { sigaction(signal, &recorder, nullptr); });
}

void TerminalMode::DieBy(int signal) {
  // The sound worker may not get to switching a tone off before the end.
  SilenceToneNow();
  struct sigaction byDefault {};
  sigemptyset(&byDefault.sa_mask);
  byDefault.sa_handler = SIG_DFL;
  sigaction(signal, &byDefault, nullptr);
  const sigset_t set = SetOf(signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached: the default action of these signals ends the process
}

}  // namespace console
