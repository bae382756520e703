#include "tests/support/pty_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// How long one poll may sleep while the driver also watches for the child's
// end, which poll cannot see.
constexpr Millis kPollSlice{10};

// The child's whole environment: a plain PATH and a common TERM (the programs
// read neither, but a real terminal session has them), then the caller's
// entries, which replace a default of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> environment = extra;
  for (const std::string_view entry :
       {"PATH=/usr/local/bin:/usr/bin:/bin", "TERM=xterm-256color"}) {
    const std::string_view name = entry.substr(0, entry.find('=') + 1);
    const bool overridden = std::any_of(extra.begin(), extra.end(), [&](const std::string& e) {
      return std::string_view(e).starts_with(name);
    });
    if (!overridden) environment.emplace_back(entry);
  }
  return environment;
}

// argv and envp for execve, built before fork so that the child only execs.
struct ExecArguments {
  ExecArguments(const std::string& path, const std::vector<std::string>& extraArguments,
                const std::vector<std::string>& extraEnvironment)
      : words(1, path), environment(ChildEnvironment(extraEnvironment)) {
    words.insert(words.end(), extraArguments.begin(), extraArguments.end());
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }
  std::vector<std::string> words;
  std::vector<std::string> environment;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

// In the child, before exec: a fresh signal state, as a shell would give.
void ResetSignals() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
}

[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// An anonymous regular file for the child's output: not a terminal, and
// nothing to clean up.
int AnonymousFile(const char* name) {
  const int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) Fail("memfd_create");
  return fd;
}

std::string ReadWhole(int fd) {
  std::string bytes;
  std::array<char, 4096> buffer;
  off_t offset = 0;
  for (;;) {
    const ssize_t n = pread(fd, buffer.data(), buffer.size(), offset);
    if (n <= 0) break;
    bytes.append(buffer.data(), static_cast<size_t>(n));
    offset += n;
  }
  return bytes;
}

// In the child: the programs' deaths by SIGQUIT leave no core files behind.
void NoCoreFiles() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

[[noreturn]] void Exec(const ExecArguments& arguments) {
  close_range(3, ~0U, 0);
  execve(arguments.words.front().c_str(), arguments.argv.data(), arguments.envp.data());
  _exit(127);
}

// In the program's process, before exec: a process group of its own, made
// the terminal's foreground (from the background, so SIGTTOU is held off).
void JoinForeground() {
  setpgid(0, 0);
  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, nullptr);
  tcsetpgrp(STDIN_FILENO, getpgrp());
  sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
}

// Ends the way the program ended, so that the driver reads its status.
[[noreturn]] void EndAs(int status) {
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// In the child that stands for a job-control shell: runs the program as a
// job in the terminal's foreground, reports its pid on `reportFd`, and ends
// as it ends. wait4 on this child then also counts the program's CPU time.
[[noreturn]] void RunAsShell(const ExecArguments& arguments, int reportFd) {
  const pid_t program = fork();
  if (program == 0) {
    JoinForeground();
    Exec(arguments);
  }
  if (program > 0) setpgid(program, program);  // whichever of the two runs first
  while (write(reportFd, &program, sizeof program) < 0 && errno == EINTR) {
  }
  close(reportFd);
  if (program < 0) _exit(127);
  int status = 0;
  while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
  }
  EndAs(status);
}

// The state letter of /proc/<pid>/stat ('T' when stopped), 0 if unknown.
char ProcessState(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(file, stat);
  const std::size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos || nameEnd + 2 >= stat.size()) return 0;
  return stat[nameEnd + 2];
}

std::optional<int> ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

std::chrono::microseconds CpuTimeOf(const rusage& usage) {
  const auto micros = [](const timeval& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
  };
  return micros(usage.ru_utime) + micros(usage.ru_stime);
}

Millis Remaining(Clock::time_point deadline) {
  return std::max(Millis(0), std::chrono::ceil<Millis>(deadline - Clock::now()));
}

int PollMillis(Millis wait) { return static_cast<int>(std::min(wait, Millis(1000)).count()); }

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

PtyProgram::PtyProgram(const std::string& path, Options options)
    : screen_(options.columns, options.rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(options.columns);
  size.ws_row = static_cast<unsigned short>(options.rows);
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) Fail("openpty");
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  tcgetattr(slave, &before_);

  const ExecArguments arguments(path, options.arguments, options.environment);
  if (options.outputToFile) outputFile_ = AnonymousFile("program_output");
  std::array<int, 2> report{-1, -1};
  if (options.jobControl && pipe2(report.data(), O_CLOEXEC) != 0) Fail("pipe2");
  pid_ = fork();
  if (pid_ < 0) Fail("fork");
  if (pid_ == 0) {
    close(master_);  // the stand-in shell does not exec: only the driver may hold it
    ResetSignals();
    NoCoreFiles();
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
    if (outputFile_ >= 0) dup2(outputFile_, STDOUT_FILENO);
    if (options.jobControl) {
      close(report[0]);
      RunAsShell(arguments, report[1]);
    }
    Exec(arguments);
  }
  // Only the child holds the slave side, so its end shows as EIO on the master
  // once everything it wrote has been read.
  close(slave);
  SetNonBlocking(master_);
  programPid_ = pid_;
  if (options.jobControl) {
    close(report[1]);
    pid_t program = -1;
    while (read(report[0], &program, sizeof program) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (program <= 0) Fail("fork in the stand-in shell");
    programPid_ = program;
  }
}

PtyProgram::~PtyProgram() {
  StopTyping();
  if (!exitCode_ && pid_ > 0) {
    kill(programPid_, SIGKILL);
    kill(pid_, SIGKILL);
    Reap(0);
  }
  if (master_ >= 0) close(master_);
  if (outputFile_ >= 0) close(outputFile_);
}

std::string PtyProgram::FileOutput() const {
  return outputFile_ >= 0 ? ReadWhole(outputFile_) : std::string();
}

bool PtyProgram::ReadAvailable() {
  std::array<char, 4096> buffer;
  while (!outputEnded_) {
    const ssize_t n = read(master_, buffer.data(), buffer.size());
    if (n > 0) {
      const std::string_view bytes(buffer.data(), static_cast<size_t>(n));
      output_.append(bytes);
      screen_.Feed(bytes);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return true;
    } else {
      outputEnded_ = true;  // EIO: the last holder of the slave side is gone
    }
  }
  return false;
}

void PtyProgram::PollAndRead(Millis wait) {
  if (outputEnded_) return;
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, PollMillis(wait)) > 0) ReadAvailable();
}

void PtyProgram::Drain() { ReadAvailable(); }

bool PtyProgram::WaitStopped(Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    ReadAvailable();
    const char state = ProcessState(programPid_);
    if (state == 'T') {
      ReadAvailable();  // what it wrote just before it stopped may have come after the read above
      return true;
    }
    if (state == 'Z' || state == 0 || Clock::now() >= deadline) return false;  // Z: ended
    if (outputEnded_) {
      usleep(1000);
    } else {
      PollAndRead(std::min(Remaining(deadline), kPollSlice));
    }
  }
}

bool PtyProgram::Reap(int options) {
  int status = 0;
  rusage usage{};
  const pid_t done = wait4(pid_, &status, options, &usage);
  if (done != pid_) return false;
  const std::optional<int> code = ExitCodeOf(status);
  if (!code) return false;  // stopped or continued, not ended
  exitCode_ = code;
  if (WIFSIGNALED(status)) deathSignal_ = WTERMSIG(status);
  cpuTime_ = CpuTimeOf(usage);
  return true;
}

bool PtyProgram::Send(std::string_view bytes, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      ReadAvailable();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    if (Clock::now() >= deadline) return false;
    // The program's input is full: keep reading its output, or it may block
    // writing and never read more keys.
    pollfd fd{master_, POLLIN | POLLOUT, 0};
    if (poll(&fd, 1, PollMillis(std::min(Remaining(deadline), kPollSlice))) > 0 &&
        (fd.revents & POLLIN) != 0) {
      ReadAvailable();
    }
  }
  return true;
}

bool PtyProgram::WaitFor(const std::function<bool(const VtermScreen&)>& done, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  ReadAvailable();
  while (!done(screen_)) {
    if (outputEnded_ || Clock::now() >= deadline) return false;
    PollAndRead(std::min(Remaining(deadline), Millis(50)));
  }
  return true;
}

bool PtyProgram::WaitForText(std::string_view utf8, Millis timeout) {
  return WaitFor(
      [utf8](const VtermScreen& screen) {
        for (int row = 1; row <= screen.Rows(); ++row) {
          if (screen.RowText(row).find(utf8) != std::string::npos) return true;
        }
        return false;
      },
      timeout);
}

std::optional<int> PtyProgram::WaitExit(Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!exitCode_) {
    if (Reap(WNOHANG)) break;
    if (Clock::now() >= deadline) return std::nullopt;
    if (outputEnded_) {
      usleep(1000);
    } else {
      PollAndRead(std::min(Remaining(deadline), kPollSlice));
    }
  }
  // The kernel delivers what the child wrote before it reports EIO.
  while (!outputEnded_ && Clock::now() < deadline) PollAndRead(kPollSlice);
  if (!outputEnded_) return std::nullopt;
  return exitCode_;
}

void PtyProgram::Resize(int columns, int rows) {
  ReadAvailable();
  screen_.Resize(columns, rows);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtyProgram::SetOutputFlow(int action) {
  std::array<char, 64> name{};
  if (ptsname_r(master_, name.data(), name.size()) != 0) Fail("ptsname_r");
  // A second holder of the slave side for a moment only: while it is open
  // the master would see no EIO when the program ends.
  const int slave = open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) Fail("open the pty's slave side");
  const int result = tcflow(slave, action);
  close(slave);
  if (result != 0) Fail("tcflow");
}

void PtyProgram::CloseTerminal() {
  StopTyping();
  ReadAvailable();
  if (master_ >= 0) close(master_);
  master_ = -1;
  outputEnded_ = true;
}

void PtyProgram::KeepTyping(std::string bytes, Millis gap) {
  StopTyping();
  typist_ = fork();
  if (typist_ < 0) Fail("fork");
  if (typist_ != 0) return;
  const timespec pause{0, static_cast<long>(std::chrono::nanoseconds(gap).count())};
  for (;;) {
    std::string_view rest(bytes);
    while (!rest.empty()) {
      const ssize_t n = write(master_, rest.data(), rest.size());
      if (n > 0) {
        rest.remove_prefix(static_cast<size_t>(n));
      } else if (n < 0 && errno == EAGAIN) {
        pollfd fd{master_, POLLOUT, 0};
        poll(&fd, 1, -1);
      } else if (n < 0 && errno != EINTR) {
        _exit(0);  // the terminal is gone
      }
    }
    if (gap.count() > 0) nanosleep(&pause, nullptr);
  }
}

void PtyProgram::StopTyping() {
  if (typist_ <= 0) return;
  kill(typist_, SIGKILL);
  waitpid(typist_, nullptr, 0);
  typist_ = -1;
}

void PtyProgram::Signal(int signal) {
  if (!exitCode_) kill(programPid_, signal);
}

pid_t PtyProgram::ForegroundGroup() const {
  return master_ >= 0 ? tcgetpgrp(master_) : -1;  // the master reports the slave's group
}

termios PtyProgram::ModesNow() const {
  termios modes{};
  tcgetattr(master_, &modes);  // on Linux, the master reports the slave's modes
  return modes;
}

bool SameModes(const termios& a, const termios& b) { return ModeDifferences(a, b).empty(); }

std::string ModeDifferences(const termios& a, const termios& b) {
  std::string differences;
  const auto compare = [&](const char* name, tcflag_t x, tcflag_t y) {
    if (x == y) return;
    char line[96];
    std::snprintf(line, sizeof line, "%s %#o != %#o; ", name, x, y);
    differences += line;
  };
  compare("c_iflag", a.c_iflag, b.c_iflag);
  compare("c_oflag", a.c_oflag, b.c_oflag);
  compare("c_cflag", a.c_cflag, b.c_cflag);
  compare("c_lflag", a.c_lflag, b.c_lflag);
  for (size_t i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] == b.c_cc[i]) continue;
    differences += "c_cc[" + std::to_string(i) + "] " + std::to_string(a.c_cc[i]) +
                   " != " + std::to_string(b.c_cc[i]) + "; ";
  }
  return differences;
}

namespace {

// Writes to a pipe whose reader may be gone without the test dying of
// SIGPIPE: the signal is blocked for the write and a pending one discarded.
ssize_t WriteIgnoringPipeSignal(int fd, std::string_view bytes) {
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  const ssize_t n = write(fd, bytes.data(), bytes.size());
  const int writeError = errno;
  const timespec now{0, 0};
  while (sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = writeError;
  return n;
}

}  // namespace

PipedResult RunWithPipes(const std::string& path, const PipedRun& run) {
  const auto start = Clock::now();
  const auto deadline = start + run.timeout;
  const int output = AnonymousFile("program_output");
  const int errors = AnonymousFile("program_errors");
  std::array<int, 2> pipe{-1, -1};
  int input = -1;
  if (run.input == PipedRun::Input::kPipe) {
    if (pipe2(pipe.data(), O_CLOEXEC) != 0) Fail("pipe2");
    input = pipe[0];
  } else {
    input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (input < 0) Fail("open /dev/null");
  }

  const ExecArguments arguments(path, run.arguments, run.environment);
  const pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    ResetSignals();
    setsid();  // no controlling terminal, as under a CI runner
    dup2(input, 0);
    dup2(output, 1);
    dup2(errors, 2);
    Exec(arguments);
  }
  close(input);
  int writer = pipe[1];
  if (writer >= 0) SetNonBlocking(writer);
  std::string_view pending = run.inputBytes;

  PipedResult result;
  int status = 0;
  rusage usage{};
  for (;;) {
    if (writer >= 0 && !pending.empty()) {
      const ssize_t n = WriteIgnoringPipeSignal(writer, pending);
      if (n > 0) pending.remove_prefix(static_cast<size_t>(n));
      if (n < 0 && errno != EAGAIN && errno != EINTR) pending = {};  // reader gone
    }
    if (writer >= 0 && pending.empty() && run.closeInput) {
      close(writer);
      writer = -1;
    }
    if (wait4(pid, &status, WNOHANG, &usage) == pid) {
      result.exitCode = ExitCodeOf(status);
      break;
    }
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      break;
    }
    if (writer >= 0 && !pending.empty()) {
      pollfd fd{writer, POLLOUT, 0};
      poll(&fd, 1, PollMillis(kPollSlice));
    } else {
      usleep(2000);
    }
  }
  if (writer >= 0) close(writer);
  result.cpuTime = CpuTimeOf(usage);
  result.wallTime = std::chrono::duration_cast<Millis>(Clock::now() - start);
  result.output = ReadWhole(output);
  result.errors = ReadWhole(errors);
  close(output);
  close(errors);
  return result;
}
