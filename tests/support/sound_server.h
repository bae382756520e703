#pragma once

// A private sound server for one test, the recorder of what it plays, and a
// reference tone to check the recording method with.
//
// Either PulseAudio, or PipeWire with its session manager and its PulseAudio
// protocol server (pipewire-pulse), under a D-Bus session of their own.
// Either way a null sink, "clicks", 48 kHz mono, is the default sink, and
// the server listens on a unix socket in a temporary folder. Children reach
// it through their environment alone: PULSE_SERVER for libpulse,
// ALSA_CONFIG_PATH for a libasound whose default PCM is the pulse plugin.
//
// PipeWire's graph runs cycles of its default quantum (1024 frames) at the
// least, whatever the recorder asks: shorter ones are missed now and then on
// a busy machine, and a missed cycle loses its sound. Asked for, it runs the
// cycle the program under test asks for instead, the recorder and the
// reference player asking latencies long enough never to set it.
//
// PulseAudio's null sink is loaded so that it never rewinds: a rewind makes
// the sink render anew what its monitor has already handed to the recorder,
// and the start of every tone (about 4.5 ms of it, a reference played by
// pacat included) is then missing from the recording.

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/wav_clicks.h"

class SoundServer {
 public:
  enum class Kind { kPulseAudio, kPipeWire };
  // PipeWire's graph cycle: its default quantum at the least, or the one the
  // program asks for.
  enum class Cycle { kDefaultAtLeast, kProgramsOwn };

  // Starts the server and waits until it answers.
  explicit SoundServer(Kind kind, Cycle cycle = Cycle::kDefaultAtLeast);
  // Stops it with all it started, also when it is stopped by a signal.
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // False, with the reason, when the server could not start.
  bool Ready() const { return why_.empty(); }
  const std::string& WhyNot() const { return why_; }

  // "NAME=value" entries that point libpulse and libasound at this server.
  std::vector<std::string> Environment() const;
  // Stops every process of the server with SIGSTOP: a sound server that hangs.
  void Freeze() const;
  const std::string& Dir() const { return dir_.Path(); }
  // The latencies the recorder and the reference player ask, in milliseconds.
  int RecorderLatencyMs() const;
  int ReferenceLatencyMs() const;

 private:
  bool Answers() const;
  bool AddClicksSink() const;

  TempDir dir_;
  std::string socket_;
  pid_t group_ = -1;  // the server's processes, in a session of their own
  Cycle cycle_;
  std::string why_;
};

const char* NameOf(SoundServer::Kind kind);

// The environment of SoundServer::Environment, but with libpulse pointed at a
// unix socket that takes connections and never answers them: a sound server
// that hangs at the first word. The socket lives as long as this object.
class SilentSocket {
 public:
  SilentSocket();
  ~SilentSocket();
  SilentSocket(const SilentSocket&) = delete;
  SilentSocket& operator=(const SilentSocket&) = delete;
  bool Ready() const { return fd_ >= 0; }
  std::vector<std::string> Environment() const;

 private:
  TempDir dir_;
  std::string socket_;
  int fd_ = -1;
};

// The environment of SoundServer::Environment with no server at the socket,
// as on a desktop whose sound server is not running; the files in `dir`.
std::vector<std::string> EnvironmentWithoutServer(const std::string& dir);

// Records the null sink's monitor into a raw file (s16le, 48 kHz, mono) from
// the construction until Finish, and notes when each sample reached this
// process.
class MonitorRecording {
 public:
  explicit MonitorRecording(const SoundServer& server);
  ~MonitorRecording();
  MonitorRecording(const MonitorRecording&) = delete;
  MonitorRecording& operator=(const MonitorRecording&) = delete;

  // True once samples have come in.
  bool Started(std::chrono::milliseconds timeout);
  // Stops the recorder; what it recorded stays in Path().
  void Finish();
  const std::string& Path() const { return path_; }
  // When the recorder handed over sample `frame`: an upper bound of when the
  // sink played it.
  std::optional<std::chrono::steady_clock::time_point> ArrivalOf(std::size_t frame) const;

 private:
  struct Arrival {
    std::size_t framesSoFar;
    std::chrono::steady_clock::time_point at;
  };
  void Read(int input);

  std::string path_;
  pid_t pid_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::size_t bytes_ = 0;
  std::vector<Arrival> arrivals_;
};

// Plays `milliseconds` of a 40 Hz square wave that starts high, amplitude as
// the programs', through pacat on `server`; waits until pacat has ended.
// False when pacat did not run to the end.
bool PlayReferenceTone(const SoundServer& server, int milliseconds);

// Runs `argv` with the server's environment added, waits for it (at most
// `limit`, 10 s unless given); its exit code, or -1.
int RunWithServer(const SoundServer& server, const std::vector<std::string>& argv,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));
