#pragma once
// The sound servers of the audio tests (started by CTest fixtures, see tests/CMakeLists.txt), a
// JACK client that plays a sine into a port, and level helpers.
#include <jack/jack.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/uAsio.h"
#include "support/Wait.h"

namespace vxtest {

inline std::string TestJackName(int rate) { return std::string(VEXLO_JACK_PREFIX) + "_" + std::to_string(rate); }
inline std::string PulseServerString() { return std::string("unix:") + VEXLO_PULSE_DIR + "/rt/pulse/native"; }
inline std::string PulseDir() { return VEXLO_PULSE_DIR; }

// Gives the program's JACK clients in this test process a name no other process uses.
inline void UseUniqueJackClientName() { vx::SetJackClientName(QStringLiteral("Vexlo%1").arg(::getpid())); }

// Points the PulseAudio client library of this process at the test server.
inline void UseTestPulseServer() { setenv("PULSE_SERVER", PulseServerString().c_str(), 1); }

// Starts (or stops) a server of the test's own through the fixture script; true on success.
inline bool StartOwnJack(const std::string& dir, const std::string& name, int rate, int playback = 2) {
  const std::string cmd = "VX_SERVER_OWNER=" + std::to_string(::getpid()) + " bash '" + VEXLO_AUDIO_SERVER_SCRIPT +
                          "' start jack '" + dir + "' '" + name + "' " + std::to_string(rate) + " " +
                          std::to_string(playback) + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}
inline void StopOwnServer(const std::string& dir) {
  const std::string cmd = std::string("bash '") + VEXLO_AUDIO_SERVER_SCRIPT + "' stop '" + dir + "' >/dev/null 2>&1";
  (void)std::system(cmd.c_str());
}
// Stops a server of the test's own when the test ends, whichever way it ends.
struct OwnServerGuard {
  std::string dir;
  ~OwnServerGuard() { StopOwnServer(dir); }
};

// A JACK server of the test's own, its folder and name made of `what` and this process's id under
// this build's; stopped when the test ends, whichever way it ends.
struct OwnJack {
  explicit OwnJack(const std::string& what)
      : dir(std::string(VEXLO_AUDIO_SERVER_DIR) + "/" + what + "_" + std::to_string(::getpid())),
        name(std::string(VEXLO_JACK_PREFIX) + "_" + what + "_" + std::to_string(::getpid())) {}
  ~OwnJack() { StopOwnServer(dir); }
  OwnJack(const OwnJack&) = delete;
  OwnJack& operator=(const OwnJack&) = delete;
  // Starts (or starts again) the server; true on success.
  bool Start(int rate = 48000, int playback = 2) const { return StartOwnJack(dir, name, rate, playback); }
  const std::string dir;
  const std::string name;
};

// Ends the server of dir at once (SIGKILL), as a crash would, and waits for its end.
inline void KillServer(const std::string& dir) {
  const std::string cmd = std::string("kill -KILL $(cat '") + dir +
                          "/pid') 2>/dev/null; for i in $(seq 100); do kill -0 $(cat '" + dir +
                          "/pid') 2>/dev/null || break; sleep 0.05; done";
  (void)std::system(cmd.c_str());
}

// Where a JACK server of this user listens.
inline std::string JackSocket(const std::string& server) {
  return "/dev/shm/jack_" + server + "_" + std::to_string(::getuid()) + "_0";
}

// The program's input port on the JACK server ("<its client>:in_1"); empty while it has none.
inline QString ProgramInputPort(const std::string& server) {
  const std::string cmd = "JACK_DEFAULT_SERVER='" + server + "' jack_lsp 2>/dev/null | grep -E '^Vexlo[^:]*:in_1$'";
  QString port;
  if (FILE* f = ::popen(cmd.c_str(), "r")) {
    char line[512];
    if (std::fgets(line, sizeof(line), f)) port = QString::fromLocal8Bit(line).trimmed();
    ::pclose(f);
  }
  return port;
}

// A socket where a JACK server of that name would listen, held by the test: connections are taken
// into its queue and never answered, as by a server that hangs while its process runs.
class MuteServer {
 public:
  explicit MuteServer(const std::string& server) : path_(JackSocket(server)) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof(addr.sun_path) - 1);
    ::unlink(path_.c_str());
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && ::listen(fd_, 128) == 0;
  }
  ~MuteServer() { Close(); }
  // The "server" ends: the connections in its queue are refused, and waiting opens return.
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(path_.c_str());
  }
  MuteServer(const MuteServer&) = delete;
  MuteServer& operator=(const MuteServer&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool ok_ = false;
};

// Runs the Qt event loop of the test for ms milliseconds (posted commands arrive there).
inline void PumpEvents(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Opens a client of a test server, asking again when the busy server refuses it.
inline jack_client_t* OpenTestClient(const char* name, const std::string& server) {
  // Client names unique to this process: JACK gives equal names on different servers one socket.
  const std::string unique = std::string(name) + std::to_string(::getpid());
  for (int attempt = 0; attempt < 10; ++attempt) {
    jack_status_t st{};
    jack_client_t* c = jack_client_open(unique.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                        &st, server.c_str());
    if (c) return c;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

// A client of a test server with one output port "out", closed when it goes. The class that holds
// one declares it last: it is made after the members its callbacks use and closed before they go.
class JackOutputClient {
 public:
  JackOutputClient(const char* name, const std::string& server) : client_(OpenTestClient(name, server)) {
    if (client_) port_ = jack_port_register(client_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  }
  ~JackOutputClient() {
    if (client_) {
      jack_deactivate(client_);
      jack_client_close(client_);
    }
  }
  JackOutputClient(const JackOutputClient&) = delete;
  JackOutputClient& operator=(const JackOutputClient&) = delete;
  jack_client_t* Client() const { return client_; }
  jack_port_t* Port() const { return port_; }
  bool ok() const { return client_ && port_; }
  bool ConnectTo(const QString& port) const {
    return jack_connect(client_, jack_port_name(port_), port.toLocal8Bit().constData()) == 0;
  }

 private:
  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
};

// A JACK client with one output port playing a sine of the given frequency and amplitude.
class JackSine {
 public:
  JackSine(const std::string& server, double freq, double amplitude)
      : freq_(freq), amp_(amplitude), out_("vxsine", server) {
    if (!out_.Client()) return;
    rate_ = jack_get_sample_rate(out_.Client());
    jack_set_process_callback(out_.Client(), &JackSine::Process, this);
    jack_activate(out_.Client());
  }
  bool ok() const { return out_.ok(); }
  bool ConnectTo(const QString& port) { return out_.ConnectTo(port); }

 private:
  static int Process(jack_nframes_t n, void* arg) {
    auto* self = static_cast<JackSine*>(arg);
    auto* out = static_cast<float*>(jack_port_get_buffer(self->out_.Port(), n));
    for (jack_nframes_t i = 0; i < n; ++i) {
      out[i] = static_cast<float>(self->amp_ *
                                  std::sin(2.0 * M_PI * self->freq_ * static_cast<double>(self->k_) / self->rate_));
      if (++self->k_ >= static_cast<std::uint64_t>(self->rate_)) self->k_ = 0;  // whole seconds keep the phase
    }
    return 0;
  }
  double freq_, amp_;
  double rate_ = 48000;
  std::uint64_t k_ = 0;
  JackOutputClient out_;
};

// A client of the test's own with one output port that has a capture latency of its own (as a
// client that delays its signal reports it).
class JackLatentSource {
 public:
  JackLatentSource(const std::string& server, jack_nframes_t latency) : latency_(latency), out_("vxlat", server) {
    if (!out_.Client()) return;
    jack_set_latency_callback(out_.Client(), &JackLatentSource::Latency, this);
    // A client takes part in the server's graph (and its latency computation) with a process
    // callback; this one plays silence.
    jack_set_process_callback(out_.Client(), &JackLatentSource::Process, this);
    jack_activate(out_.Client());
  }
  bool ok() const { return out_.ok(); }
  bool ConnectTo(const QString& port) { return out_.ConnectTo(port); }
  // Removes a connection between two ports of any clients, as a patchbay does.
  bool Disconnect(const std::string& from, const QString& to) {
    return jack_disconnect(out_.Client(), from.c_str(), to.toLocal8Bit().constData()) == 0;
  }
  std::string FirstCapturePort() const { return FirstPort(nullptr, JackPortIsPhysical | JackPortIsOutput); }
  // The first port of the server whose name matches the pattern (a regular expression) and flags.
  std::string FirstPort(const char* pattern, unsigned long flags) const {
    std::string name;
    const char** names = jack_get_ports(out_.Client(), pattern, JACK_DEFAULT_AUDIO_TYPE, flags);
    if (names && names[0]) name = names[0];
    if (names) jack_free(names);
    return name;
  }

 private:
  static int Process(jack_nframes_t n, void* arg) {
    auto* self = static_cast<JackLatentSource*>(arg);
    auto* out = static_cast<float*>(jack_port_get_buffer(self->out_.Port(), n));
    for (jack_nframes_t i = 0; i < n; ++i) out[i] = 0.0f;
    return 0;
  }
  static void Latency(jack_latency_callback_mode_t mode, void* arg) {
    auto* self = static_cast<JackLatentSource*>(arg);
    if (mode != JackCaptureLatency || !self->out_.Port()) return;
    jack_latency_range_t r{self->latency_, self->latency_};
    jack_port_set_latency_range(self->out_.Port(), mode, &r);
  }
  jack_nframes_t latency_;
  JackOutputClient out_;
};

// RMS level in dB (full scale 1.0) of n values.
inline double RmsDb(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x * x;
  return 10.0 * std::log10(sum / static_cast<double>(v.size()));
}

}  // namespace vxtest
