#pragma once
// The studio audio path's driver interface on JACK. A running JACK server is one "driver": the
// driver list holds the servers that run now (found by their names), and TOpenASIO opens one of
// them as a client without ever starting a server. The driver's operations keep the shape the
// input path expects (init, channels, buffer size, sample rate, channel information, buffers,
// start, stop), with these meanings on JACK:
//  - input channels are the server's physical capture ports, output channels its physical
//    playback ports; a created buffer is a port of our own, connected to that channel at Start;
//  - the buffer size is the server's period (minimum, maximum and preferred are all that value);
//  - the sample rate is the server's: a client cannot change it, so only that rate is "possible";
//  - the samples are 32-bit floats in the machine's (little-endian) order, sample type 19;
//  - the buffer-switch callback runs inside JACK's process callback, always as direct processing,
//    because a port's buffer is valid only there. The callback context tells the frames of the
//    period and the buffer of each created port;
//  - the frame time tells the buffer switch what a period's input is (its context's inputNew,
//    repeatedFrames, xrun and xrunFrames): a period handed over late (the server's frame time ran
//    on past the period before while this client was busy or not run) holds samples of no known
//    cycle and is not new; a cycle's ports handed over again give only the frames not yet taken;
//    frames between those taken are lost, a break before the next samples taken. An xrun of the
//    server is no reset request: the server runs on, and an xrun that cost us samples shows in
//    the frame time;
//  - buffer-size changes reach the message callback as buffer-size-change (4) requests, the end
//    of the server as the shutdown notice. Those notices leave the
//    audio threads through a semaphore and are delivered by a notifier thread of the driver
//    object, so no audio thread ever waits or allocates for them.
// Every request to the server waits at most two seconds for its answer. A server that does not
// answer in time loses the client: it is given up (closed by a thread of its own whenever the
// server answers), its process callback reaches nothing of ours any more, its owner gets the
// shutdown notice, and the server is not listed until the late request has returned. A server
// whose process is stopped is neither listed nor opened: its open would wait in the library while
// holding the library's process-wide lock, and hide every other server meanwhile.
#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace vx {

// Result codes of the driver operations.
constexpr int ASE_OK = 0;
constexpr int ASE_SUCCESS = 0x3F4847A0;
constexpr int ASE_NotPresent = -1000;
constexpr int ASE_HWMalfunction = -999;
constexpr int ASE_InvalidParameter = -998;
constexpr int ASE_InvalidMode = -997;
constexpr int ASE_SPNotAdvancing = -996;
constexpr int ASE_NoClock = -995;
constexpr int ASE_NoMemory = -994;

// Sample types (the numbering of the driver interface).
constexpr int ASIOSTInt16MSB = 0;
constexpr int ASIOSTInt24MSB = 1;
constexpr int ASIOSTInt32MSB = 2;
constexpr int ASIOSTFloat32MSB = 3;
constexpr int ASIOSTFloat64MSB = 4;
constexpr int ASIOSTInt16LSB = 16;
constexpr int ASIOSTInt24LSB = 17;
constexpr int ASIOSTInt32LSB = 18;
constexpr int ASIOSTFloat32LSB = 19;
constexpr int ASIOSTFloat64LSB = 20;

// Selectors of the message callback.
constexpr int kAsioSelectorSupported = 1;
constexpr int kAsioEngineVersion = 2;
constexpr int kAsioResetRequest = 3;
constexpr int kAsioBufferSizeChange = 4;
constexpr int kAsioResyncRequest = 5;
constexpr int kAsioLatenciesChanged = 6;
constexpr int kAsioSupportsTimeInfo = 7;
constexpr int kAsioSupportsTimeCode = 8;
// Not a selector of the message callback: the server ended (delivered by the notifier thread).
constexpr int kAsioServerShutdown = 1000;

// One driver: a JACK server that runs now.
struct TAsioDriverDesc {
  QString id;    // identity of the driver: the server's name
  QString name;  // the name shown to the user and stored in the settings (the server's name)
  QString path;  // the server's socket
};
using TAsioDriverList = QVector<TAsioDriverDesc>;

struct TASIOChannelInfo {
  std::int32_t channel = 0;
  std::int32_t isInput = 0;
  std::int32_t isActive = 0;
  std::int32_t channelGroup = 0;
  std::int32_t type = 0;
  char name[32] = {};
};

struct TASIOBufferInfo {
  std::int32_t isInput = 0;
  std::int32_t channelNum = 0;
  void* buffers[2] = {nullptr, nullptr};  // set by the driver for each period (only buffers[0])
};

// What the buffer switch may look at while it runs (inside the process callback).
struct TAsioProcessContext {
  std::uint32_t frames = 0;          // frames of this period
  TASIOBufferInfo* infos = nullptr;  // the created buffers with this period's pointers
  int count = 0;
  // Whether the period's input samples are to be taken: false for a period handed over late
  // (its buffers may hold another cycle's samples, or parts of two) and for one whose frames were
  // all taken before.
  bool inputNew = true;
  // Frames at the period's start taken before (the server handed a cycle's ports over again):
  // only those after them are new.
  std::uint32_t repeatedFrames = 0;
  // Samples were lost before this period's new ones: xrunFrames of them at the server's rate,
  // as the frame time tells (0 when it does not). The input notes a break before them.
  bool xrun = false;
  std::uint64_t xrunFrames = 0;
  // Asked once the period's new samples are stored and before they are published: whether the
  // server's cycle is still theirs. False when it ran on while the buffer switch ran (its thread
  // was held in the middle of the period, and the buffers may since hold another cycle's
  // samples): the samples are then not taken, and count as lost.
  bool (*confirm)(void* owner) = nullptr;
  void* owner = nullptr;
  bool Confirm() const { return !confirm || confirm(owner); }
};

struct TASIOCallbacks {
  // Called inside the process callback with directProcess = 1; must not block or allocate.
  void (*bufferSwitch)(void* user, const TAsioProcessContext& ctx, int index, int directProcess) = nullptr;
  // Called on the driver object's notifier thread (never on an audio thread).
  void (*sampleRateDidChange)(void* user, double rate) = nullptr;
  int (*asioMessage)(void* user, int selector, int value) = nullptr;
  void* user = nullptr;
};

// The servers that run now, in the order of their names. A server whose socket is left over from
// an ended server is not listed.
TAsioDriverList ListAsioDrivers();
// The folder where JACK servers keep their sockets (/dev/shm unless JACK_TMP_DIR says otherwise).
QString JackSocketFolder();

// The texts of the result codes; any other: "Unknow ASIO Error, ID: " + code.
QString AsioErrorText(int code);
// Where driver errors are shown: text, caption, error (true) or information. The audio layer
// shows nothing itself; the program registers the message dialog here. Without a target the
// message is dropped.
void SetAsioMessageTarget(std::function<void(const QString& text, const QString& caption, bool isError)> target);
// True for ASE_OK and ASE_SUCCESS. Otherwise the text goes to the message target with the caption
// unless silent; with showSuccess a success is shown as an information.
bool CheckAsioError(int code, bool showSuccess, const QString& caption, bool silent);
// Bytes per sample of a sample type; 0 for an unknown type.
int AsioSampleSize(int type);

// The name under which the program's driver objects join a server ("Vexlo" unless set). JACK
// gives two clients of one name on different servers the same notification socket, so programs
// that run side by side (tests) give each process a name of its own. Once a client was given up
// (its server hung), later clients add "-<number of clients given up>" to the name.
void SetJackClientName(const QString& name);
// Whether a client was given up, or an open did not come back in time: their threads may still
// wait in the client library, and a process that had any ends without running the library's exit
// handlers.
bool JackCallsLeftBehind();
// Whether a call of ours that did not come back in time still holds the client library's
// process-wide lock (it opens and closes one client at a time): opens are refused as busy
// meanwhile instead of waiting behind it.
bool JackLibraryBusy();
// Why a server could not be opened while the library was busy, in the interface language.
QString JackBusyText();
QString JackClientName();

class TOpenASIO {
 public:
  // Opens a client of the named server without starting one. When that fails, HasDriver() is
  // false (the constructor does not fail) and OpenStatus() says why.
  explicit TOpenASIO(const QString& serverName, const QString& clientName = JackClientName());
  ~TOpenASIO();
  TOpenASIO(const TOpenASIO&) = delete;
  TOpenASIO& operator=(const TOpenASIO&) = delete;

  bool HasDriver() const { return client_ != nullptr; }
  // The open was not tried: an earlier call still holds the library (see JackLibraryBusy). The
  // server is not counted as hanging; a later open may succeed.
  bool Busy() const { return busy_; }
  // The server is gone: it ended (its socket refuses), told its end, or the client was given up.
  bool ServerGone() const;
  unsigned OpenStatus() const { return openStatus_; }
  QString ServerName() const { return server_; }
  QString ClientName() const;  // the name the server gave our client

  int Init(void* sysHandle);  // 1 (true) when the driver exists; ASE_NoClock without it
  int Start();
  int Stop();
  int GetChannels(int& numInputChannels, int& numOutputChannels);
  int GetBufferSize(int& minSize, int& maxSize, int& preferredSize, int& granularity);
  int CanSampleRate(double sampleRate);
  int GetSampleRate(double& sampleRate);
  int SetSampleRate(double sampleRate);
  int GetChannelInfo(TASIOChannelInfo& info);
  int CreateBuffers(TASIOBufferInfo* bufferInfos, int numChannels, int bufferSize, const TASIOCallbacks& callbacks);
  int DisposeBuffers();
  int ControlPanel();
  // The full JACK name of our port for created buffer i (for connecting other clients to it).
  QString PortName(int i) const;
  // The thread that runs the process callback (its pthread_t); 0 without a client. Tests hold it
  // with a signal to make the client late.
  std::uint64_t ProcessThread() const;

  // Used by the process callbacks.
  struct Impl;

 private:
  QString server_;
  void* client_ = nullptr;  // jack_client_t*
  unsigned openStatus_ = 0;
  bool busy_ = false;
  // A request to the server, on a thread of its own with a bound; failure when it came too late
  // (the driver is then lost).
  int Request(const std::function<int()>& call, int failure);

  std::shared_ptr<Impl> impl_;
};

}  // namespace vx
