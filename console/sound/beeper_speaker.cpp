// The two PC-speaker back ends. Both only switch a tone on and off: the
// hardware keeps it going, also after the process has ended, which is why
// every switch is noted where SilenceToneNow can undo it. Neither can tell
// whether a speaker is really there, which is why ALSA is tried first.

#include <fcntl.h>
#include <glob.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <utility>

#include "console/sound/speaker.h"
#include "console/sound/speaker_back_ends.h"
#include "console/sound/tone_silencer.h"

namespace console {
namespace {

constexpr unsigned long kTimerHz = 1193182;  // the PC's interval timer
// How long SilenceToneNow waits at most for the worker to finish a switch,
// in steps: one write or ioctl that never blocks takes microseconds.
constexpr int kSwitchWaitSteps = 200;
constexpr timespec kSwitchWaitStep{0, 50'000};

// The tone that is on, for SilenceToneNow: how to switch it off, and where.
// Written by the sound worker, read by a signal handler on any thread:
// lock-free atomics, so both sides are async-signal-safe.
struct ToneNote {
  std::atomic<ToneSetter> setter{nullptr};  // nothing: no tone on
  std::atomic<int> fd{-1};
  // SilenceToneNow came: no tone is switched on until AllowTones.
  std::atomic<bool> silenced{false};
  // The worker is between noting a tone and switching it.
  std::atomic<bool> switching{false};
};
ToneNote toneNote;
static_assert(std::atomic<ToneSetter>::is_always_lock_free &&
              std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void WriteToneEvent(int fd, unsigned long hz) {
  input_event event{};
  event.type = EV_SND;
  event.code = SND_TONE;
  event.value = static_cast<int>(hz);
  [[maybe_unused]] const ssize_t written = write(fd, &event, sizeof event);
}

void ConsoleToneIoctl(int fd, unsigned long divisor) { ioctl(fd, KIOCSOUND, divisor); }

unsigned long Hz(Word hz) { return hz; }

// One beeper: where it is, how a tone is set on it, and what value a tone
// of so many Hz takes there (0 switches off on both).
class Beeper {
 public:
  Beeper(int fd, bool ownsFd, ToneSetter setter, unsigned long (*valueFor)(Word))
      : fd_(fd), ownsFd_(ownsFd), setter_(setter), valueFor_(valueFor) {}
  ~Beeper() {
    if (ownsFd_) close(fd_);
  }
  Beeper(const Beeper&) = delete;
  Beeper& operator=(const Beeper&) = delete;

  // A tone is noted as on before it is switched on, so a crash between the
  // two still switches it off; none is switched on once silenced. A worker
  // that switches on just as SilenceToneNow comes is waited for, so the
  // silence always comes last.
  void Sound(Word hz) {
    toneNote.switching.store(true);
    if (hz != 0) {
      toneNote.fd.store(fd_);
      toneNote.setter.store(setter_);
      if (!toneNote.silenced.load()) setter_(fd_, valueFor_(hz));
    } else {
      setter_(fd_, 0);
      toneNote.setter.store(nullptr);
    }
    toneNote.switching.store(false);
  }

 private:
  int fd_;
  bool ownsFd_;
  ToneSetter setter_;
  unsigned long (*valueFor_)(Word);
};

// Switches the beeper on at each tone's start and off at its end, on the
// sound worker's thread, which sleeps in between. A tone already over when
// the worker gets to it is skipped.
class BeeperOutput final : public ToneOutput {
 public:
  explicit BeeperOutput(std::unique_ptr<Beeper> beeper) : beeper_(std::move(beeper)) {}

  void Serve(TonePlan& plan) override {
    for (;;) {
      const TonePlan::Snapshot snapshot = plan.Look();
      if (snapshot.front) {
        Play(plan, snapshot.front->id);
      } else if (snapshot.closed) {
        return;
      } else {
        plan.WaitForChange(snapshot.version, std::nullopt);
      }
    }
  }

 private:
  void Play(TonePlan& plan, std::uint64_t id) {
    bool on = false;
    for (;;) {
      const TonePlan::Snapshot snapshot = plan.Look();
      if (!snapshot.front || snapshot.front->id != id) break;  // dropped meanwhile
      const PlannedTone& tone = *snapshot.front;
      if (tone.end && ToneClock::now() >= *tone.end) {
        plan.Done(id);
        break;
      }
      if (!on) beeper_->Sound(tone.hz);
      on = true;
      plan.WaitForChange(snapshot.version, tone.end);
    }
    if (on) beeper_->Sound(0);
  }

  std::unique_ptr<Beeper> beeper_;
};

int OpenFirstNode(const char* pattern) {
  glob_t found{};
  int fd = -1;
  if (glob(pattern, 0, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc && fd < 0; ++i) {
      fd = open(found.gl_pathv[i], O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    }
  }
  globfree(&found);
  return fd;
}

bool IsVirtualConsole(int fd) {
  char keyboardType = 0;
  return ioctl(fd, KDGKBTYPE, &keyboardType) == 0;
}

}  // namespace

unsigned long ConsoleToneDivisor(Word hz) { return hz == 0 ? 0 : kTimerHz / hz; }

void SilenceToneNow() {
  toneNote.silenced.store(true);
  for (int step = 0; toneNote.switching.load() && step < kSwitchWaitSteps; ++step) {
    nanosleep(&kSwitchWaitStep, nullptr);
  }
  const ToneSetter setter = toneNote.setter.exchange(nullptr);
  if (setter != nullptr) setter(toneNote.fd.load(), 0);
}

void AllowTones() { toneNote.silenced.store(false); }

std::unique_ptr<ToneOutput> OpenPcSpeakerInput(const char* nodePattern) {
  const int fd = OpenFirstNode(nodePattern);
  if (fd < 0) return nullptr;
  return std::make_unique<BeeperOutput>(std::make_unique<Beeper>(fd, true, WriteToneEvent, Hz));
}

std::unique_ptr<ToneOutput> OpenConsoleTone(int consoleFd, ToneSetter setter) {
  if (setter == nullptr) {
    if (!IsVirtualConsole(consoleFd)) return nullptr;
    setter = ConsoleToneIoctl;
  }
  return std::make_unique<BeeperOutput>(
      std::make_unique<Beeper>(consoleFd, false, setter, ConsoleToneDivisor));
}

}  // namespace console
