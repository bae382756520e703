// What a user can count on when the machine does not play along: how soon a
// signal ends typing_timer while keys flood in, how long a long paste takes
// to be read to its end, and how much memory a 20 MB paste costs.

#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "bench/figures.h"
#include "bench/logged_run.h"
#include "bench/sections.h"
#include "tests/support/pty_driver.h"

namespace {

using std::chrono::milliseconds;

constexpr int kRunsPerSignal = 10;
constexpr double kSignalTargetMs = 100.0;
// Time for the first click to play out and its sound output to settle.
constexpr milliseconds kSettle{300};
constexpr milliseconds kFloodFirst{1000};
constexpr milliseconds kFloodRest{5000};
constexpr std::size_t kLongPasteCharacters = 20'000;
constexpr milliseconds kWait{60'000};
constexpr std::string_view kFullField = "qqqqqqqqqq";
constexpr int kFieldRow = 4;

bool FieldFull(PtyProgram& program) {
  return program.WaitFor(
      [](const VtermScreen& screen) {
        return screen.RowText(kFieldRow).find(kFullField) != std::string::npos;
      },
      kWait);
}

// When the kernel reports the process ended (its pidfd turns readable), its
// output read all the while: the moment of death, however late the reaping.
std::optional<Clock::time_point> WhenGone(PtyProgram& program, int pidfd) {
  const Clock::time_point deadline = Clock::now() + kWait;
  pollfd gone{pidfd, POLLIN, 0};
  while (Clock::now() < deadline) {
    if (poll(&gone, 1, 1) > 0) return Clock::now();
    program.Drain();
  }
  return std::nullopt;
}

// From the signal to the end of the process, keys flooding in all the while.
std::optional<double> SignalToDeathMs(int signal) {
  PtyProgram program(Paths().typingTimer, {});
  program.KeepTyping(std::string(4096, 'q'));
  if (!FieldFull(program)) return std::nullopt;
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, program.Pid(), 0));
  if (pidfd < 0) return std::nullopt;
  const Clock::time_point sent = Clock::now();
  program.Signal(signal);
  const std::optional<Clock::time_point> gone = WhenGone(program, pidfd);
  close(pidfd);
  if (!gone || !program.WaitExit(kWait)) return std::nullopt;
  return Millis(*gone - sent);
}

// A /proc/<pid>/status field in kB ("VmHWM", "VmRSS").
std::optional<long> StatusKb(int pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(std::string(field) + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return std::nullopt;
}

void PrintSignalToDeath() {
  Table table("Signal to death while keys flood in (" + Count(kRunsPerSignal) +
                  " runs each, typing_timer, 4 KiB writes as fast as the pty takes them)",
              {"signal", "median ms", "p99 ms", "max ms", "target ms", ""});
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGUSR1}) {
    std::vector<double> times;
    for (int run = 0; run < kRunsPerSignal; ++run) {
      if (const auto ms = SignalToDeathMs(signal)) times.push_back(*ms);
    }
    const Spread spread = SpreadOf(times);
    const bool measured = times.size() == static_cast<std::size_t>(kRunsPerSignal);
    table.Add({std::string("SIG") + sigabbrev_np(signal), Fixed(spread.median, 1),
               Fixed(spread.p99, 1), Fixed(spread.max, 1), Fixed(kSignalTargetMs, 0),
               Verdict(measured, spread.max <= kSignalTargetMs)});
  }
  table.Note("Measured to the moment the kernel reports the end (the process's pidfd).");
  table.Note("SIGINT is a break: the program ends with exit code 255, once the click of the");
  table.Note("tenth key, which may still be sounding, is over.");
  table.Print();
}

void PrintPastes() {
  Table table("Pastes into typing_timer", {"figure", "measured", ""});

  // A 20,000-character paste ending in Enter: read to its end, in order.
  {
    PtyProgram program(Paths().typingTimer, {});
    if (program.WaitForText("Wpisz", kWait)) {
      std::string paste(kLongPasteCharacters - 1, 'q');
      paste += '\r';
      const Clock::time_point start = Clock::now();
      const bool sent = program.Send(paste, kWait);
      const bool ended = sent && program.WaitExit(kWait).has_value();
      table.Add({"20,000-character paste, start to exit (ms)",
                 ended ? Fixed(Millis(Clock::now() - start), 1) : "n/a", ""});
    }
  }

  // A paste far longer than the program reads in the time (a 20 MB one
  // takes minutes at the rate above): what waits stays in the terminal, so
  // the memory after 1 s and after 6 s of it is the same. Measured from the
  // first key on, since its click opens the sound output, which the program
  // keeps. Then a SIGTERM.
  {
    PtyProgram program(Paths().typingTimer, {});
    if (program.WaitForText("Wpisz", kWait)) {
      const std::optional<long> atStart = StatusKb(program.Pid(), "VmHWM");
      const bool clicked = program.Send("q") && program.WaitForText("q", kWait);
      ReadOutputFor(program, kSettle);
      const std::optional<long> before = clicked ? StatusKb(program.Pid(), "VmHWM") : std::nullopt;
      program.KeepTyping(std::string(4096, 'q'));
      const auto peakAfter = [&](milliseconds flood) {
        ReadOutputFor(program, flood);
        return StatusKb(program.Pid(), "VmHWM");
      };
      const std::optional<long> afterOne = peakAfter(kFloodFirst);
      const std::optional<long> afterAll = peakAfter(kFloodRest);
      const Clock::time_point signalled = Clock::now();
      program.Signal(SIGTERM);
      const bool ended = program.WaitExit(kWait).has_value();
      const auto kb = [](std::optional<long> value) {
        return value ? Count(static_cast<std::size_t>(*value)) : std::string("n/a");
      };
      const auto growth = [&before](std::optional<long> after) {
        return before && after ? "grew " + Count(static_cast<std::size_t>(*after - *before)) + " kB"
                               : std::string();
      };
      table.Add({"peak memory at the start (VmHWM, kB)", kb(atStart), ""});
      table.Add({"peak memory after the first key and its click (kB)", kb(before), ""});
      table.Add({"peak memory after 1 s of the flood (kB)", kb(afterOne), growth(afterOne)});
      table.Add({"peak memory after 6 s of the flood (kB)", kb(afterAll), growth(afterAll)});
      table.Add({"SIGTERM during the flood, to death (ms)",
                 ended ? Fixed(Millis(Clock::now() - signalled), 1) : "n/a", ""});
      table.Note("The first click opens the sound output (here ALSA's default device),");
      table.Note("which the program keeps open to its end.");
    }
  }
  table.Print();
}

}  // namespace

bool ReportFaults() {
  PrintSignalToDeath();
  PrintPastes();
  return true;
}
