#include "console/terminal/terminal_device.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <span>

#include "console/console.h"
#include "console/sound/tone_silencer.h"
#include "console/terminal/run_on_terminal.h"

namespace console {

namespace {

using namespace std::chrono_literals;

// A sleep this short ends within a few microseconds of its time.
constexpr auto kExactStretch = 20ms;
constexpr std::size_t kReadSize = 4096;

// ppoll may end a sleep of t up to t/1000 late (t/200 when niced), on top of
// the timer slack. So a long sleep stops short by more than that, and the
// last stretch, short enough to end on time, follows.
std::chrono::nanoseconds SleepToAskFor(std::chrono::nanoseconds remaining) {
  if (remaining <= kExactStretch) return remaining;
  return remaining - remaining / 100;
}

timespec ToTimespec(std::chrono::nanoseconds duration) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  return timespec{static_cast<time_t>(seconds.count()),
                  static_cast<long>((duration - seconds).count())};
}

}  // namespace

TerminalDevice::TerminalDevice(int inFd, int outFd)
    : inFd_(inFd),
      outFd_(outFd),
      outputIsTerminal_(isatty(outFd) == 1),
      start_(Clock::now()),
      mode_(inFd, outFd, CrashRestoreBytes()),
      input_(mode_.SuspendAllowed()) {
  // Pauses end on time rather than up to 50 us late (the kernel's default
  // slack); should prctl be refused, they keep that slack and nothing else
  // changes.
  prctl(PR_SET_TIMERSLACK, 1UL);
  mode_.EnterRaw();
  ReadWindowSize();
  std::string start;
  renderer_.StartSession(start, outputIsTerminal_ ? Renderer::Start::kWindowScrolledAway
                                                  : Renderer::Start::kModesOnly);
  Write(start);
}

TerminalDevice::~TerminalDevice() {
  if (!finished_) GiveBack(renderer_.SessionEndBytes(shown_));
}

void TerminalDevice::Show(const Screen& screen, const ScreenEvents& events) {
  Attend();
  shown_ = screen;
  out_.clear();
  renderer_.Render(screen, events, out_);
  repaintDue_ = false;
  if (!out_.empty()) toneSchedule_.Forget();  // writing may have to wait for the terminal
  Write(out_);
}

KeyWait TerminalDevice::WaitKey() {
  // It writes first, and the wait may be long.
  toneSchedule_.Forget();
  if (Sounding()) speaker_->SoundOn();  // until a StopTone nobody can foresee
  ShowCursorRow();
  for (;;) {
    Attend();
    RepaintIfDue(Renderer::View::kFollowsCursor);
    if (const std::optional<KeyWait> key = input_.Next()) return *key;
    if (WaitUntil(KeyDeadline(), !input_.Ended())) ReadInput();
    ExpireKeys();
  }
}

bool TerminalDevice::BreakRequested() {
  if (Sounding()) speaker_->SoundOn();
  // A zero wait reads what has come and lets a SIGINT from outside in.
  if (WaitUntil(Clock::now(), !input_.Ended())) ReadInput();
  ExpireKeys();
  Attend();
  return input_.BreakRequested();
}

void TerminalDevice::DiscardKeys() {
  input_.Discard();
  mode_.FlushInput();
}

void TerminalDevice::StartTone(Word hz) {
  if (!speaker_) speaker_ = OpenSpeaker(inFd_);
  const Clock::time_point now = Clock::now();
  speaker_->Start(hz, now);
  // The speaker starts every tone when the program gets to it, never where
  // the last one ended: each starts its schedule afresh.
  toneSchedule_.ToneStarts(now, /*followsLastTone=*/false);
}

void TerminalDevice::StopTone() {
  if (speaker_) speaker_->Stop(toneSchedule_.ToneEnd(Clock::now()));
}

void TerminalDevice::Pause(std::chrono::milliseconds duration, const Screen& screen,
                           const ScreenEvents& events) {
  const Clock::time_point deadline = toneSchedule_.PauseEnd(Clock::now(), duration, Sounding());
  const unsigned resumesBefore = resumes_;
  // The wave up to the deadline is due now, whatever this thread does meanwhile.
  if (Sounding()) speaker_->SoundThrough(deadline);
  Show(screen, events);
  for (;;) {
    Attend();
    RepaintIfDue();
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      // After a stop and continue meanwhile, the schedule starts again from now.
      if (Sounding() && resumes_ == resumesBefore) toneSchedule_.PauseEnded(deadline);
      return;
    }
    // Keys typed meanwhile are read as they come, so Ctrl+Z acts at once and
    // the decoder sees when each byte arrived.
    if (WaitUntil(now + SleepToAskFor(deadline - now), !input_.Ended())) ReadInput();
    ExpireKeys();
  }
}

TimeOfDay TerminalDevice::LocalTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  return TimeOfDay{static_cast<Word>(local.tm_hour), static_cast<Word>(local.tm_min),
                   static_cast<Word>(local.tm_sec), static_cast<Word>(now.tv_nsec / 10'000'000)};
}

void TerminalDevice::Finish(int exitCode) {
  // A break hands the shell back at once, not after the last click.
  if (exitCode != 0 && speaker_) speaker_->CutShort();
  ShowCursorRow();
  GiveBack(renderer_.SessionEndBytes(shown_));
}

void TerminalDevice::Attend() {
  for (;;) {
    const ArrivedSignals arrived = mode_.TakeArrived();
    if (arrived.ending) DieBy(*arrived.ending);
    if (arrived.interrupt) input_.RequestBreak();
    if (arrived.resize && outputIsTerminal_) {
      ReadWindowSize();
      renderer_.Invalidate();
      repaintDue_ = true;
    }
    if (arrived.resume) Resume();
    const bool ctrlZ = input_.TakeSuspendRequest();
    if (!arrived.stop && !ctrlZ) return;
    Suspend();
  }
}

void TerminalDevice::RepaintIfDue(Renderer::View view) {
  if (!repaintDue_) return;
  repaintDue_ = false;
  out_.clear();
  renderer_.Render(shown_, ScreenEvents{}, out_, view);
  Write(out_);
}

// A window smaller than the grid moves to show the cursor when the program
// waits for a key or ends; nothing is written when it shows it already.
void TerminalDevice::ShowCursorRow() {
  out_.clear();
  renderer_.Render(shown_, ScreenEvents{}, out_, Renderer::View::kFollowsCursor);
  Write(out_);
}

void TerminalDevice::ReadWindowSize() {
  if (!outputIsTerminal_) {
    renderer_.SetWindowSize(kColumns, kRows);
    return;
  }
  winsize size{};
  if (ioctl(outFd_, TIOCGWINSZ, &size) != 0) return;
  // A terminal that does not know its size says 0.
  renderer_.SetWindowSize(size.ws_col != 0 ? size.ws_col : kColumns,
                          size.ws_row != 0 ? size.ws_row : kRows);
}

// The shell gets the terminal as it expects it while the program is stopped.
// The speaker too: the stop halts the sound worker wherever it is, and a
// PC-speaker tone it left on would sound until the continue.
void TerminalDevice::Suspend() {
  if (Sounding()) speaker_->Stop(Clock::now());
  SilenceToneNow();
  if (mode_.MayChangeTerminal()) Write(CrashRestoreBytes());
  mode_.RestoreTermios();
  // An ending signal that came meanwhile is acted on instead.
  if (!mode_.EndingSignalPending()) mode_.StopProcess();
  AllowTones();
  Resume();
}

void TerminalDevice::Resume() {
  ++resumes_;
  toneSchedule_.Forget();
  mode_.EnterRaw();  // from the background: once the shell gives the terminal back
  if (mode_.EndingSignalPending()) return;  // the caller dies by it
  Write(Renderer::SessionModes());
  // The window may have changed while the program was stopped, and whatever
  // ran meanwhile has drawn over the grid.
  ReadWindowSize();
  renderer_.Invalidate();
  repaintDue_ = true;
}

void TerminalDevice::DieBy(int signal) {
  std::string bytes = renderer_.SessionEndBytes(shown_);
  bytes += CrashRestoreBytes();  // the cursor shown too: the program did not end as it meant to
  // The terminal may not be taking output: nothing on this path waits for it.
  dying_ = true;
  // Stopped and killed, the program left the terminal to the shell already.
  if (!mode_.MayChangeTerminal()) bytes.clear();
  GiveBack(bytes, TerminalMode::Drain::kNow);
  mode_.DieBy(signal);
}

// An ending signal that comes while the last bytes are written or the modes
// restored still ends the program, by that signal.
void TerminalDevice::GiveBack(std::string_view lastBytes, TerminalMode::Drain drain) {
  if (finished_) return;
  finished_ = true;
  if (Sounding()) speaker_->Stop(Clock::now());
  Write(lastBytes);
  if (const std::optional<int> ending = mode_.Leave(drain)) mode_.DieBy(*ending);
}

bool TerminalDevice::WaitUntil(std::optional<Clock::time_point> until, bool forInput) {
  timespec timeout{};
  timespec* timeoutOrForever = nullptr;
  if (until) {
    timeout = ToTimespec(std::max(Clock::duration::zero(), *until - Clock::now()));
    timeoutOrForever = &timeout;
  }
  pollfd input{inFd_, POLLIN, 0};
  // A full queue is not added to: the terminal or pipe holds the rest.
  forInput = forInput && input_.Room() > 0;
  const int ready = ppoll(&input, forInput ? 1 : 0, timeoutOrForever, &mode_.WaitMask());
  if (ready <= 0) return false;
  if ((input.revents & POLLNVAL) != 0) {
    EndInput();
    return false;
  }
  return true;  // readable, hung up or failed: read() tells which
}

void TerminalDevice::ReadInput() {
  std::array<Byte, kReadSize> buffer;
  const std::size_t room = std::min(buffer.size(), input_.Room());
  if (room == 0) return;
  const ssize_t count = read(inFd_, buffer.data(), room);
  if (count > 0) {
    input_.Feed(std::span(buffer.data(), static_cast<std::size_t>(count)), Elapsed());
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    // A raw terminal has no end of file: 0 or EIO there is a hang-up.
    if (mode_.InputIsTerminal()) HangUp();
    EndInput();
  }
}

// The window was closed or the line dropped: the program dies by SIGHUP, as
// the kernel's own hang-up signal would end it, unless SIGHUP is ignored.
void TerminalDevice::HangUp() { mode_.RecordHangUp(); }

// Never polled again: an ended input must not make the waits spin.
void TerminalDevice::EndInput() { input_.End(); }

void TerminalDevice::ExpireKeys() { input_.Expire(Elapsed()); }

std::optional<TerminalDevice::Clock::time_point> TerminalDevice::KeyDeadline() const {
  const std::optional<KeyInput::Millis> deadline = input_.Deadline();
  if (!deadline) return std::nullopt;
  return start_ + *deadline;
}

KeyInput::Millis TerminalDevice::Elapsed() const {
  return std::chrono::duration_cast<KeyInput::Millis>(Clock::now() - start_);
}

bool TerminalDevice::Sounding() const { return speaker_ && speaker_->Sounding(); }

// One write() in the normal case. The handled signals are let in while it
// may block, so a terminal whose output is stopped (Ctrl+S, Scroll Lock)
// cannot keep SIGTERM out. Console operations cannot fail, so errors are
// swallowed; a terminal or pipe that is gone also ends the input.
void TerminalDevice::Write(std::string_view bytes) {
  while (!bytes.empty() && !outputGone_) {
    if (!dying_ && mode_.EndingSignalPending()) return;  // the rest no longer matters
    const ssize_t count = dying_ ? WriteWithoutWaiting(bytes) : WriteLettingSignalsIn(bytes);
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else if (count < 0 && errno == EAGAIN) {
      if (dying_) return;
      pollfd output{outFd_, POLLOUT, 0};
      ppoll(&output, 1, nullptr, &mode_.WaitMask());
    } else {
      outputGone_ = true;
      if (count < 0 && errno == EIO && outputIsTerminal_) HangUp();
      if (count < 0 && (errno == EIO || errno == EPIPE)) EndInput();
    }
  }
}

ssize_t TerminalDevice::WriteLettingSignalsIn(std::string_view bytes) {
  sigset_t blocked;
  sigprocmask(SIG_SETMASK, &mode_.WaitMask(), &blocked);
  ssize_t count = -1;
  errno = EINTR;
  // A signal let in by the unmasking has run its handler by now.
  if (!mode_.EndingSignalPending()) count = write(outFd_, bytes.data(), bytes.size());
  const int writeErrno = errno;
  sigprocmask(SIG_SETMASK, &blocked, nullptr);
  errno = writeErrno;
  return count;
}

// A dying program writes what the terminal takes at once and no more.
ssize_t TerminalDevice::WriteWithoutWaiting(std::string_view bytes) {
  const int flags = fcntl(outFd_, F_GETFL);
  if (flags != -1) fcntl(outFd_, F_SETFL, flags | O_NONBLOCK);
  const ssize_t count = write(outFd_, bytes.data(), bytes.size());
  const int writeErrno = errno;
  if (flags != -1) fcntl(outFd_, F_SETFL, flags);
  errno = writeErrno;
  return count;
}

int RunOnTerminal(void (*mainFlow)()) {
  SilenceAlsaErrors();
  TerminalDevice device(STDIN_FILENO, STDOUT_FILENO);
  return RunProgram(device, mainFlow);
}

}  // namespace console
