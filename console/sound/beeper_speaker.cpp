// The two PC-speaker back ends. Both only switch a tone on and off: the
// hardware keeps it going. Neither can tell whether
// a speaker is really there, which is why ALSA is tried first.

#include <fcntl.h>
#include <glob.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <utility>

#include "console/sound/speaker.h"
#include "console/sound/speaker_back_ends.h"
#include "console/sound/tone_silencer.h"

namespace console {
namespace {

constexpr unsigned long kTimerHz = 1193180;  // the PC's interval timer
constexpr char kPcSpeakerNodes[] = "/dev/input/by-path/*pcspkr*event*";

// The tone that is on, for SilenceToneNow: how to switch it off, and where.
// Set by the sound worker, read by a signal handler on any thread: lock-free
// atomics, so both sides are async-signal-safe.
enum class SoundingOn : int { kNothing, kPcSpeakerInput, kConsoleTone };
std::atomic<SoundingOn> soundingOn{SoundingOn::kNothing};
std::atomic<int> soundingFd{-1};
static_assert(std::atomic<SoundingOn>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void WriteToneEvent(int fd, Word hz) {
  input_event event{};
  event.type = EV_SND;
  event.code = SND_TONE;
  event.value = hz;
  [[maybe_unused]] const ssize_t written = write(fd, &event, sizeof event);
}

void SetConsoleTone(Word hz) {
  const unsigned long divisor = hz == 0 ? 0 : kTimerHz / hz;
  ioctl(STDIN_FILENO, KIOCSOUND, divisor);
}

void NoteSounding(SoundingOn on, int fd) {
  soundingFd.store(fd);
  soundingOn.store(on);
}

// Turns a tone on (a positive Hz) or off (0); the back ends below differ only
// in this.
class Beeper {
 public:
  virtual ~Beeper() = default;
  virtual void Sound(Word hz) = 0;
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

// EV_SND / SND_TONE events to the pcspkr driver; value 0 stops.
class PcSpeakerInput final : public Beeper {
 public:
  explicit PcSpeakerInput(int fd) : fd_(fd) {}
  ~PcSpeakerInput() override { close(fd_); }
  PcSpeakerInput(const PcSpeakerInput&) = delete;
  PcSpeakerInput& operator=(const PcSpeakerInput&) = delete;

  void Sound(Word hz) override {
    WriteToneEvent(fd_, hz);
    NoteSounding(hz == 0 ? SoundingOn::kNothing : SoundingOn::kPcSpeakerInput, fd_);
  }

 private:
  int fd_;
};

// KIOCSOUND on standard input, which is a virtual console; 0 stops.
class ConsoleTone final : public Beeper {
 public:
  void Sound(Word hz) override {
    SetConsoleTone(hz);
    NoteSounding(hz == 0 ? SoundingOn::kNothing : SoundingOn::kConsoleTone, STDIN_FILENO);
  }
};

int OpenFirstPcSpeakerNode() {
  glob_t found{};
  int fd = -1;
  if (glob(kPcSpeakerNodes, 0, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc && fd < 0; ++i) {
      fd = open(found.gl_pathv[i], O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    }
  }
  globfree(&found);
  return fd;
}

bool StdinIsVirtualConsole() {
  char keyboardType = 0;
  return ioctl(STDIN_FILENO, KDGKBTYPE, &keyboardType) == 0;
}

}  // namespace

void SilenceToneNow() {
  const SoundingOn on = soundingOn.exchange(SoundingOn::kNothing);
  if (on == SoundingOn::kPcSpeakerInput) WriteToneEvent(soundingFd.load(), 0);
  if (on == SoundingOn::kConsoleTone) SetConsoleTone(0);
}

std::unique_ptr<ToneOutput> OpenPcSpeakerInput() {
  const int fd = OpenFirstPcSpeakerNode();
  if (fd < 0) return nullptr;
  return std::make_unique<BeeperOutput>(std::make_unique<PcSpeakerInput>(fd));
}

std::unique_ptr<ToneOutput> OpenConsoleTone() {
  if (!StdinIsVirtualConsole()) return nullptr;
  return std::make_unique<BeeperOutput>(std::make_unique<ConsoleTone>());
}

}  // namespace console
