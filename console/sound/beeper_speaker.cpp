// The two PC-speaker back ends. Both only switch a tone on and off: the
// hardware keeps it going, so Pump has nothing to do. Neither can tell whether
// a speaker is really there, which is why ALSA is tried first.

#include <fcntl.h>
#include <glob.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include "console/sound/speaker_back_ends.h"

namespace console {
namespace {

constexpr unsigned long kTimerHz = 1193180;  // the PC's interval timer
constexpr char kPcSpeakerNodes[] = "/dev/input/by-path/*pcspkr*event*";

// Turns a tone on (a positive Hz) or off (0); the back ends below differ only
// in this.
class Beeper {
 public:
  virtual ~Beeper() = default;
  virtual void Sound(Word hz) = 0;
};

class BeeperSpeaker final : public Speaker {
 public:
  explicit BeeperSpeaker(std::unique_ptr<Beeper> beeper) : beeper_(std::move(beeper)) {}
  ~BeeperSpeaker() override {
    if (sounding_) beeper_->Sound(0);
  }

  void Start(Word hz, Clock::time_point) override {
    if (hz <= kHighestSilentHz) return;
    beeper_->Sound(hz);
    sounding_ = true;
  }
  void Pump(Clock::time_point) override {}
  void Stop(Clock::time_point) override {
    if (!sounding_) return;
    beeper_->Sound(0);
    sounding_ = false;
  }
  bool Sounding() const override { return sounding_; }

 private:
  std::unique_ptr<Beeper> beeper_;
  bool sounding_ = false;
};

// EV_SND / SND_TONE events to the pcspkr driver; value 0 stops.
class PcSpeakerInput final : public Beeper {
 public:
  explicit PcSpeakerInput(int fd) : fd_(fd) {}
  ~PcSpeakerInput() override { close(fd_); }
  PcSpeakerInput(const PcSpeakerInput&) = delete;
  PcSpeakerInput& operator=(const PcSpeakerInput&) = delete;

  void Sound(Word hz) override {
    input_event event{};
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = hz;
    [[maybe_unused]] const ssize_t written = write(fd_, &event, sizeof event);
  }

 private:
  int fd_;
};

// KIOCSOUND on standard input, which is a virtual console; 0 stops.
class ConsoleTone final : public Beeper {
 public:
  void Sound(Word hz) override {
    const unsigned long divisor = hz == 0 ? 0 : kTimerHz / hz;
    ioctl(STDIN_FILENO, KIOCSOUND, divisor);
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

std::unique_ptr<Speaker> OpenPcSpeakerInput() {
  const int fd = OpenFirstPcSpeakerNode();
  if (fd < 0) return nullptr;
  return std::make_unique<BeeperSpeaker>(std::make_unique<PcSpeakerInput>(fd));
}

std::unique_ptr<Speaker> OpenConsoleTone() {
  if (!StdinIsVirtualConsole()) return nullptr;
  return std::make_unique<BeeperSpeaker>(std::make_unique<ConsoleTone>());
}

}  // namespace console
