// The one place where the device link and the stand-in device touch the
// operating system's socket interface. Everything above this header speaks in
// SocketHandle and the small status values below: the system's side is
// platform_socket_posix.cpp or platform_socket_win32.cpp, what both do
// alike is platform_socket.cpp.
//
// Addresses are IPv4 values in network byte order (what inet_addr returns);
// ports are in host order. No function here throws; none keeps state.
#pragma once

#include <cstdint>

namespace moravel::platform {

using SocketHandle = int32_t;
inline constexpr SocketHandle kInvalidSocket = -1;

// inet_addr's "no address" value; a text that does not parse yields it.
inline constexpr uint32_t kAddressNone = 0xffffffffu;

// The outcome of one send, receive or connect attempt on a non-blocking socket.
enum class IoStatus { kDone, kWouldBlock, kFailed };

// The outcome of one bounded wait for readiness.
enum class WaitStatus { kReady, kTimedOut, kFailed };

// A millisecond time-out split the way select() takes it: 500 ms is
// 0 s + 500000 us, 3000 ms is 3 s + 0 us.
struct WaitTime {
  int32_t seconds;
  int32_t microseconds;
};
WaitTime SplitTimeout(int32_t milliseconds);

// Dotted text to address with glibc's inet_addr rules on every system
// (common/platform/inet_address.h); kAddressNone when it fails or text is null.
uint32_t ParseIpv4Address(const char* text);

SocketHandle CreateTcpSocket();
bool SetNonBlocking(SocketHandle socket);
// Starts a connect; kWouldBlock means "in progress, wait for writability".
IoStatus StartConnect(SocketHandle socket, uint32_t address, uint16_t port);
// The socket's pending error after a connect wait; 0 when it connected.
int PendingError(SocketHandle socket);
WaitStatus WaitWritable(SocketHandle socket, int32_t timeoutMs);
WaitStatus WaitReadable(SocketHandle socket, int32_t timeoutMs);
// One send()/recv() without flags; *moved gets the byte count on kDone
// (0 from RecvSome means the peer closed the connection).
IoStatus SendSome(SocketHandle socket, const void* data, int32_t length, int32_t* moved);
IoStatus RecvSome(SocketHandle socket, void* buffer, int32_t length, int32_t* moved);
// 0 when the close succeeded.
int CloseSocket(SocketHandle socket);

// Server side, used by the stand-in device and by tests. The listener has
// SO_REUSEADDR set so a restarted test can bind again at once; backlog as given.
SocketHandle ListenTcp(uint32_t address, uint16_t port, int backlog);
// Waits up to timeoutMs (-1: forever) for a connection; kInvalidSocket when
// none came or the listener failed. The accepted socket is blocking.
SocketHandle AcceptTcp(SocketHandle listener, int32_t timeoutMs);
// Ends both directions so a thread blocked on the socket returns.
void ShutdownSocket(SocketHandle socket);
// The last socket error as text, for log lines.
const char* LastSocketErrorText();

}  // namespace moravel::platform

namespace moravel::platform {

// Waiting on many sockets at once, for a server that serves every connection
// from one thread (the stand-in device). The set is kept between waits, so a
// wait costs what is ready rather than what is watched: thousands of idle
// listeners cost nothing. epoll here; a Windows file keeps an array for
// WSAPoll behind the same class.
inline constexpr int16_t kWantRead = 1;    // data, a pending connection, or the peer's close
inline constexpr int16_t kWantWrite = 2;   // room to send
inline constexpr int16_t kReadyError = 4;  // reported only: error or hang-up
class SocketWaitSet {
 public:
  SocketWaitSet();
  ~SocketWaitSet();
  SocketWaitSet(const SocketWaitSet&) = delete;
  SocketWaitSet& operator=(const SocketWaitSet&) = delete;

  // False when the system could not make the set (LastSocketErrorText()).
  bool Valid() const;
  // Watches socket for want (kWantRead and/or kWantWrite), reporting tag
  // when it is ready; again for a watched socket, changes what it waits for;
  // want 0 stops watching it. Stop watching a socket before closing it: a
  // descriptor a child process shares would otherwise stay watched.
  bool Watch(SocketHandle socket, int16_t want, void* tag);
  struct Ready {
    void* tag;
    int16_t ready;  // kWantRead, kWantWrite, kReadyError bits
  };
  // Waits up to timeoutMs (-1: forever); fills at most capacity entries and
  // returns their count; 0 on time-out or an interrupted wait; -1 when the
  // wait itself failed.
  int Wait(Ready* ready, int capacity, int32_t timeoutMs);

 private:
  struct State;
  State* m_state;
};
// Accepts one pending connection without waiting; the new socket is
// non-blocking. kDone with *accepted set; kWouldBlock when none is pending
// (or it went away before it was taken); kFailed when the system refused,
// e.g. out of descriptors or memory (LastSocketErrorText() says why).
IoStatus AcceptPending(SocketHandle listener, SocketHandle* accepted);
// Two connected sockets: a byte written to *writer makes *reader readable,
// so another thread can wake a loop waiting on a SocketWaitSet.
bool CreateWakePair(SocketHandle* reader, SocketHandle* writer);
// Raises the process's limit of open sockets (descriptors) to at least
// wanted where the system allows (on POSIX the soft limit up to the hard
// one). Returns the limit in force afterwards; a system without such a limit
// answers a large number.
int64_t RaiseSocketLimit(int64_t wanted);

}  // namespace moravel::platform
