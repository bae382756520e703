#include "tests/support/sound_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "console/tones/square_wave.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kServerStartTimeout = 10s;
constexpr char kRecordFormat[] = "--format=s16le";
constexpr char kRecordRate[] = "--rate=48000";
constexpr char kRecordChannels[] = "--channels=1";

constexpr char kClicksSink[] = "module-null-sink sink_name=clicks rate=48000 channels=1";

// PulseAudio's start script: the sink that never rewinds, and the socket.
std::string PulseAudioScript(const std::string& socket) {
  return std::string("load-module ") + kClicksSink + " norewinds=1\n" +
         "load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket + "\n" +
         "set-default-sink clicks\n";
}

// PipeWire, its session manager and its PulseAudio protocol server, which
// listens on $XDG_RUNTIME_DIR/pulse/native; under a D-Bus session of their own.
constexpr char kPipeWireStart[] =
    "pipewire & sleep 0.2; wireplumber & sleep 0.2; pipewire-pulse & wait";

// The PipeWire graph's shortest cycle, in a drop-in of the server's own
// configuration (read from $XDG_CONFIG_HOME). Left alone, the recorder's 5 ms
// makes the graph run 256-frame (5.3 ms) cycles; a cycle that the
// pipewire-pulse process misses loses its quantum of sound, and on a busy
// machine whose kernel does not preempt, even a real-time thread wakes more
// than 5 ms late now and then. PipeWire's own default quantum leaves room.
// The recorder's latency: short, so a sample is handed over soon after it
// played; and, when the program sets PipeWire's cycle, the recorder's and the
// reference player's, longer than any cycle the program asks for.
constexpr int kRecorderLatencyMs = 5;
constexpr int kReferenceLatencyMs = 30;
constexpr int kNeverSetsTheCycleMs = 100;

constexpr char kPipeWireQuantumConfig[] =
    "context.properties = {\n"
    "    default.clock.min-quantum = 1024\n"
    "}\n";

std::string AlsaPulseConfig(const std::string& socket) {
  return "pcm.!default { type pulse server \"unix:" + socket + "\" }\n" +
         "ctl.!default { type pulse server \"unix:" + socket + "\" }\n";
}

std::string WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  return path;
}

// The environment for the sound tools and the programs: libpulse and
// libasound pointed at `socket`, HOME and the runtime folder at `dir` so
// nothing of the user's own sound setup is read or written.
std::vector<std::string> SoundEnvironment(const std::string& dir, const std::string& socket) {
  return {"PULSE_SERVER=unix:" + socket, "ALSA_CONFIG_PATH=" + dir + "/asound.conf",
          "HOME=" + dir, "XDG_RUNTIME_DIR=" + dir, "XDG_CONFIG_HOME=" + dir + "/config"};
}

// Starts `argv` with `extra` in its environment, its output into `logPath`,
// or its standard output into `outputFd` when given.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra,
            const std::string& logPath, int outputFd = -1, bool ownSession = false) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (ownSession) setsid();
  for (const std::string& entry : extra) putenv(const_cast<char*>(entry.c_str()));
  const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  const int null = open("/dev/null", O_RDONLY);
  dup2(null, STDIN_FILENO);
  dup2(outputFd >= 0 ? outputFd : log, STDOUT_FILENO);
  dup2(log, STDERR_FILENO);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// Waits for `pid` up to `timeout`; its exit code, or -1 (killed after the timeout).
int WaitFor(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(5ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ends every process of the session `group` leads, and reaps the leader.
void StopGroup(pid_t group) {
  if (group <= 0) return;
  kill(-group, SIGCONT);  // a server stopped by a test ends too
  kill(-group, SIGTERM);
  WaitFor(group, 3s);
  kill(-group, SIGKILL);  // whatever the leader left behind
}

bool SocketAccepts(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return accepted;
}

}  // namespace

const char* NameOf(SoundServer::Kind kind) {
  return kind == SoundServer::Kind::kPulseAudio ? "PulseAudio" : "PipeWire";
}

SoundServer::SoundServer(Kind kind, Cycle cycle) : cycle_(cycle) {
  if (Dir().empty()) {
    why_ = "no temporary folder";
    return;
  }
  const bool pulseAudio = kind == Kind::kPulseAudio;
  socket_ = pulseAudio ? Dir() + "/native" : Dir() + "/pulse/native";
  WriteFile(Dir() + "/asound.conf", AlsaPulseConfig(socket_));
  const std::string log = Dir() + "/server.log";
  if (pulseAudio) {
    const std::string script = WriteFile(Dir() + "/server.pa", PulseAudioScript(socket_));
    // As root (in CI) the server wants to run system-wide; a private one is
    // asked for explicitly.
    group_ = Spawn({"pulseaudio", "-n", "--daemonize=no", "--system=false", "--disallow-exit",
                    "--exit-idle-time=-1", "--use-pid-file=false", "--log-target=stderr", "-F",
                    script},
                   Environment(), log, -1, true);
  } else {
    const std::string dropIns = Dir() + "/config/pipewire/pipewire.conf.d";
    std::error_code error;
    std::filesystem::create_directories(dropIns, error);
    if (cycle == Cycle::kDefaultAtLeast) {
      WriteFile(dropIns + "/quantum.conf", kPipeWireQuantumConfig);
    }
    group_ = Spawn({"dbus-run-session", "--", "sh", "-c", kPipeWireStart}, Environment(), log, -1,
                   true);
  }
  const auto deadline = Clock::now() + kServerStartTimeout;
  while (!Answers()) {
    int status = 0;
    if (waitpid(group_, &status, WNOHANG) == group_) {
      group_ = -1;
      why_ = std::string(NameOf(kind)) + " did not start (is it installed?); its log: " + log;
      return;
    }
    if (Clock::now() >= deadline) {
      why_ = std::string(NameOf(kind)) + " did not answer within 10 s; its log: " + log;
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
  if (!pulseAudio && !AddClicksSink()) why_ = "PipeWire did not take the null sink";
}

SoundServer::~SoundServer() { StopGroup(group_); }

std::vector<std::string> SoundServer::Environment() const {
  return SoundEnvironment(Dir(), socket_);
}

int SoundServer::RecorderLatencyMs() const {
  return cycle_ == Cycle::kProgramsOwn ? kNeverSetsTheCycleMs : kRecorderLatencyMs;
}

int SoundServer::ReferenceLatencyMs() const {
  return cycle_ == Cycle::kProgramsOwn ? kNeverSetsTheCycleMs : kReferenceLatencyMs;
}

void SoundServer::Freeze() const {
  if (group_ > 0) kill(-group_, SIGSTOP);
}

// Not only the socket: pactl gets an answer from the server.
bool SoundServer::Answers() const {
  if (!SocketAccepts(socket_)) return false;
  return RunWithServer(*this, {"pactl", "info"}) == 0;
}

bool SoundServer::AddClicksSink() const {
  std::vector<std::string> load = {"pactl", "load-module"};
  std::string words = kClicksSink;
  for (std::size_t at = 0; at != std::string::npos;) {
    const std::size_t space = words.find(' ', at);
    load.push_back(words.substr(at, space == std::string::npos ? space : space - at));
    at = space == std::string::npos ? space : space + 1;
  }
  return RunWithServer(*this, load) == 0 &&
         RunWithServer(*this, {"pactl", "set-default-sink", "clicks"}) == 0;
}

SilentSocket::SilentSocket() {
  if (dir_.Path().empty()) return;
  socket_ = dir_.Path() + "/native";
  WriteFile(dir_.Path() + "/asound.conf", AlsaPulseConfig(socket_));
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
  // Connections wait in the backlog, taken by the kernel and never read.
  if (fd_ >= 0 && (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                   listen(fd_, 16) != 0)) {
    close(fd_);
    fd_ = -1;
  }
}

SilentSocket::~SilentSocket() {
  if (fd_ >= 0) close(fd_);
}

std::vector<std::string> SilentSocket::Environment() const {
  return SoundEnvironment(dir_.Path(), socket_);
}

std::vector<std::string> EnvironmentWithoutServer(const std::string& dir) {
  const std::string socket = dir + "/native";
  WriteFile(dir + "/asound.conf", AlsaPulseConfig(socket));
  return SoundEnvironment(dir, socket);
}

MonitorRecording::MonitorRecording(const SoundServer& server)
    : path_(server.Dir() + "/monitor.raw") {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  pid_ = Spawn({"parec", "--device=clicks.monitor", kRecordFormat, kRecordRate, kRecordChannels,
                "--latency-msec=" + std::to_string(server.RecorderLatencyMs()), "--raw"},
               server.Environment(), server.Dir() + "/parec.log", pipeFds[1]);
  close(pipeFds[1]);
  reader_ = std::thread([this, input = pipeFds[0]] { Read(input); });
}

MonitorRecording::~MonitorRecording() { Finish(); }

// Copies the samples to the file as they come, noting when each read came.
void MonitorRecording::Read(int input) {
  std::ofstream file(path_, std::ios::binary);
  std::array<char, 4096> buffer;
  for (;;) {
    const ssize_t count = read(input, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    file.write(buffer.data(), count);
    file.flush();
    const std::lock_guard lock(mutex_);
    bytes_ += static_cast<std::size_t>(count);
    arrivals_.push_back({bytes_ / 2, Clock::now()});
  }
  close(input);
}

bool MonitorRecording::Started(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    {
      const std::lock_guard lock(mutex_);
      if (bytes_ > 0) return true;
    }
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

void MonitorRecording::Finish() {
  if (pid_ > 0) {
    kill(pid_, SIGINT);  // parec writes out what it holds and ends
    WaitFor(pid_, 3s);
    pid_ = -1;
  }
  if (reader_.joinable()) reader_.join();
}

std::optional<std::chrono::steady_clock::time_point> MonitorRecording::ArrivalOf(
    std::size_t frame) const {
  const std::lock_guard lock(mutex_);
  for (const Arrival& arrival : arrivals_) {
    if (arrival.framesSoFar > frame) return arrival.at;
  }
  return std::nullopt;
}

bool PlayReferenceTone(const SoundServer& server, int milliseconds) {
  const std::string path = server.Dir() + "/reference.raw";
  const console::Frames frames = console::FramesFor(std::chrono::milliseconds(milliseconds));
  std::vector<std::int16_t> samples(frames);
  console::FillSquareWave(40, 0, samples);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()),
             static_cast<std::streamsize>(samples.size() * 2));
  return RunWithServer(server, {"pacat", "--playback", kRecordFormat, kRecordRate, kRecordChannels,
                                "--latency-msec=" + std::to_string(server.ReferenceLatencyMs()),
                                "--raw", path}) == 0;
}

int RunWithServer(const SoundServer& server, const std::vector<std::string>& argv,
                  std::chrono::milliseconds limit) {
  return WaitFor(Spawn(argv, server.Environment(), server.Dir() + "/tools.log"), limit);
}
