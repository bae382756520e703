#include "console/terminal/terminal_mode.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <span>

namespace console {

namespace {

// Recorded by their handlers and acted on at the next wait.
constexpr std::array kRecordedSignals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                         SIGTSTP, SIGCONT, SIGWINCH};
// Left alone when the program starts with them ignored (nohup, a shell
// without job control): whoever started it wants them ignored.
constexpr std::array kIgnorableSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
// The process dies of these, after the crash handler has restored the terminal.
constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The program dies by the first of these that came.
constexpr std::array kFatalSignals = {SIGTERM, SIGHUP, SIGQUIT};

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

std::size_t Slot(int signal) { return static_cast<std::size_t>(signal); }

void Record(int signal) { arrived[Slot(signal)] = 1; }

// Only async-signal-safe calls; a crash inside the restore itself goes
// straight to the default action.
void OnCrash(int signal) {
  if (crashing == 0) {
    crashing = 1;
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

  const sigset_t recorded = SetOf(kRecordedSignals);
  sigprocmask(SIG_BLOCK, &recorded, &startMask_);
  waitMask_ = startMask_;
  for (int signal : kRecordedSignals) sigdelset(&waitMask_, signal);
  InstallHandlers();
}

TerminalMode::~TerminalMode() { Leave(); }

void TerminalMode::InstallHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  for (int signal : kRecordedSignals) {
    struct sigaction& previous = previous_[Slot(signal)];
    sigaction(signal, nullptr, &previous);
    const bool ignoredAtStart = previous.sa_handler == SIG_IGN &&
                                std::find(kIgnorableSignals.begin(), kIgnorableSignals.end(),
                                          signal) != kIgnorableSignals.end();
    if (ignoredAtStart) continue;
    action.sa_handler = Record;
    action.sa_flags = 0;
    sigaction(signal, &action, nullptr);
    installed_[Slot(signal)] = true;
  }
  suspendAllowed_ = installed_[Slot(SIGTSTP)];

  action.sa_handler = OnCrash;
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  for (int signal : kCrashSignals) {
    sigaction(signal, &action, &previous_[Slot(signal)]);
    installed_[Slot(signal)] = true;
  }

  // A closed terminal or pipe must not kill the program: writes just fail.
  action.sa_handler = SIG_IGN;
  action.sa_flags = 0;
  sigaction(SIGPIPE, &action, &previous_[Slot(SIGPIPE)]);
  installed_[Slot(SIGPIPE)] = true;
}

void TerminalMode::RestoreHandlers() {
  for (std::size_t signal = 0; signal < installed_.size(); ++signal) {
    if (!installed_[signal]) continue;
    sigaction(static_cast<int>(signal), &previous_[signal], nullptr);
    installed_[signal] = false;
  }
}

void TerminalMode::EnterRaw() {
  if (!inputIsTerminal_) return;
  struct termios raw = crashRestore.termios;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSADRAIN rather than TCSAFLUSH: keys typed before the start are kept.
  SetTermios(inFd_, TCSADRAIN, raw);
  raw_ = true;
}

void TerminalMode::RestoreTermios(Drain drain) {
  if (!raw_) return;
  SetTermios(inFd_, drain == Drain::kWait ? TCSADRAIN : TCSANOW, crashRestore.termios);
  raw_ = false;
}

void TerminalMode::FlushInput() {
  if (inputIsTerminal_) tcflush(inFd_, TCIFLUSH);
}

void TerminalMode::Leave(Drain drain) {
  if (left_) return;
  left_ = true;
  RestoreTermios(drain);
  RestoreHandlers();
  crashRestore = CrashRestore{};
  sigprocmask(SIG_SETMASK, &startMask_, nullptr);
}

bool TerminalMode::FatalSignalPending() const {
  return std::any_of(kFatalSignals.begin(), kFatalSignals.end(),
                     [](int signal) { return arrived[Slot(signal)] != 0; });
}

ArrivedSignals TerminalMode::TakeArrived() {
  // The recorded signals are blocked here, so nothing changes under us.
  const auto take = [](int signal) {
    const bool came = arrived[Slot(signal)] != 0;
    arrived[Slot(signal)] = 0;
    return came;
  };
  ArrivedSignals signals;
  signals.interrupt = take(SIGINT);
  signals.stop = take(SIGTSTP);
  signals.resume = take(SIGCONT);
  signals.resize = take(SIGWINCH);
  for (int signal : kFatalSignals) {
    if (take(signal) && !signals.fatal) signals.fatal = signal;
  }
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
  if (foreground) {
    kill(0, SIGTSTP);
  } else {
    raise(SIGTSTP);
  }
  // Continued. The caller resumes at once, so the SIGCONT that woke us is
  // taken here rather than left to ask for a second resume.
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &recorder, nullptr);
  const sigset_t cont = SetOf(SIGCONT);
  const timespec noWait{};
  sigtimedwait(&cont, nullptr, &noWait);
}

void TerminalMode::DieBy(int signal) {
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
