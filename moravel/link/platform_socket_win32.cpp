// Winsock behind platform_socket.h. Winsock is started once, on first use,
// and left running until the process ends (WSACleanup at exit would race
// with threads still closing their sockets).
//
// A SOCKET is pointer-sized, but Windows keeps kernel handles, sockets
// included, within 32 bits so that 32-bit and 64-bit code can share them;
// SocketHandle carries it truncated and it is widened back here.
#include "moravel/link/platform_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/platform/windows_text.h"

namespace moravel::platform {
namespace {

bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

SOCKET Native(SocketHandle socket) {
  return static_cast<SOCKET>(static_cast<intptr_t>(socket));
}

SocketHandle Handle(SOCKET socket) {
  return socket == INVALID_SOCKET ? kInvalidSocket
                                  : static_cast<SocketHandle>(static_cast<intptr_t>(socket));
}

bool IsWouldBlock(int error) {
  return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS || error == WSAEALREADY;
}

// One socket, readable or writable. A connect that fails is reported in the
// except set on Windows (not as writable), so that counts as ready too: the
// caller then reads the failure from PendingError.
WaitStatus WaitFor(SocketHandle socket, int32_t timeoutMs, bool forWrite) {
  if (socket == kInvalidSocket) return WaitStatus::kFailed;
  const WaitTime split = SplitTimeout(timeoutMs < 0 ? 0 : timeoutMs);
  fd_set set;
  fd_set failed;
  FD_ZERO(&set);
  FD_ZERO(&failed);
  FD_SET(Native(socket), &set);
  FD_SET(Native(socket), &failed);
  timeval tv{split.seconds, split.microseconds};
  const int ready = ::select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr,
                             forWrite ? &failed : nullptr, &tv);
  if (ready == SOCKET_ERROR) return WaitStatus::kFailed;
  return ready == 0 ? WaitStatus::kTimedOut : WaitStatus::kReady;
}

}  // namespace

SocketHandle CreateTcpSocket() {
  if (!StartWinsock()) return kInvalidSocket;
  // WSA_FLAG_NO_HANDLE_INHERIT: a started child process must not keep our
  // connections open (the POSIX side's SOCK_CLOEXEC).
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  return Handle(s);
}

bool SetNonBlocking(SocketHandle socket) {
  u_long on = 1;
  return ::ioctlsocket(Native(socket), FIONBIO, &on) == 0;
}

IoStatus StartConnect(SocketHandle socket, uint32_t address, uint16_t port) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = address;
  if (::connect(Native(socket), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) {
    return IoStatus::kDone;
  }
  return IsWouldBlock(::WSAGetLastError()) ? IoStatus::kWouldBlock : IoStatus::kFailed;
}

int PendingError(SocketHandle socket) {
  int error = 0;
  int size = sizeof error;
  if (::getsockopt(Native(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) !=
      0) {
    return ::WSAGetLastError();
  }
  return error;
}

WaitStatus WaitWritable(SocketHandle socket, int32_t timeoutMs) {
  return WaitFor(socket, timeoutMs, true);
}

WaitStatus WaitReadable(SocketHandle socket, int32_t timeoutMs) {
  return WaitFor(socket, timeoutMs, false);
}

IoStatus SendSome(SocketHandle socket, const void* data, int32_t length, int32_t* moved) {
  // Winsock raises no signal when the peer went away; the error comes back.
  const int n = ::send(Native(socket), static_cast<const char*>(data), length, 0);
  if (n == SOCKET_ERROR) {
    return IsWouldBlock(::WSAGetLastError()) ? IoStatus::kWouldBlock : IoStatus::kFailed;
  }
  *moved = n;
  return IoStatus::kDone;
}

IoStatus RecvSome(SocketHandle socket, void* buffer, int32_t length, int32_t* moved) {
  const int n = ::recv(Native(socket), static_cast<char*>(buffer), length, 0);
  if (n == SOCKET_ERROR) {
    return IsWouldBlock(::WSAGetLastError()) ? IoStatus::kWouldBlock : IoStatus::kFailed;
  }
  *moved = n;
  return IoStatus::kDone;
}

int CloseSocket(SocketHandle socket) { return ::closesocket(Native(socket)) == 0 ? 0 : -1; }

SocketHandle ListenTcp(uint32_t address, uint16_t port, int backlog) {
  const SocketHandle s = CreateTcpSocket();
  if (s == kInvalidSocket) return kInvalidSocket;
  // Windows' SO_REUSEADDR would let a second listener take a busy port; a
  // restarted listener binds again at once on Windows anyway, so the
  // exclusive flag is the equivalent of the POSIX side's SO_REUSEADDR.
  const BOOL on = TRUE;
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_port = htons(port);
  self.sin_addr.s_addr = address;
  if (::setsockopt(Native(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                   sizeof on) != 0 ||
      ::bind(Native(s), reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
      ::listen(Native(s), backlog) != 0) {
    const int saved = ::WSAGetLastError();
    ::closesocket(Native(s));
    ::WSASetLastError(saved);
    return kInvalidSocket;
  }
  return s;
}

SocketHandle AcceptTcp(SocketHandle listener, int32_t timeoutMs) {
  WSAPOLLFD p{Native(listener), POLLRDNORM, 0};
  const int ready = ::WSAPoll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
  if (ready <= 0) return kInvalidSocket;
  const SOCKET s = ::accept(Native(listener), nullptr, nullptr);
  if (s == INVALID_SOCKET) return kInvalidSocket;
  // An accepted socket inherits the listener's non-blocking mode on Windows;
  // the contract says blocking.
  u_long off = 0;
  ::ioctlsocket(s, FIONBIO, &off);
  ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  return Handle(s);
}

void ShutdownSocket(SocketHandle socket) { ::shutdown(Native(socket), SD_BOTH); }

const char* LastSocketErrorText() {
  // One buffer per thread, as strerror's.
  thread_local std::string text;
  text = common::windows::SystemErrorText(static_cast<unsigned long>(::WSAGetLastError()));
  return text.c_str();
}

// WSAPoll over an array kept beside the tags. Windows has no epoll; the
// array is rebuilt only when what is watched changes.
struct SocketWaitSet::State {
  std::vector<WSAPOLLFD> polled;
  std::vector<void*> tags;
};

SocketWaitSet::SocketWaitSet() : m_state(new State) { StartWinsock(); }

SocketWaitSet::~SocketWaitSet() { delete m_state; }

bool SocketWaitSet::Valid() const { return StartWinsock(); }

bool SocketWaitSet::Watch(SocketHandle socket, int16_t want, void* tag) {
  SHORT events = 0;
  if (want & kWantRead) events |= POLLRDNORM;
  if (want & kWantWrite) events |= POLLWRNORM;
  auto& polled = m_state->polled;
  for (size_t i = 0; i < polled.size(); ++i) {
    if (polled[i].fd != Native(socket)) continue;
    if (events == 0) {
      polled.erase(polled.begin() + static_cast<std::ptrdiff_t>(i));
      m_state->tags.erase(m_state->tags.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      polled[i].events = events;
      m_state->tags[i] = tag;
    }
    return true;
  }
  if (events == 0) return true;
  polled.push_back(WSAPOLLFD{Native(socket), events, 0});
  m_state->tags.push_back(tag);
  return true;
}

int SocketWaitSet::Wait(Ready* ready, int capacity, int32_t timeoutMs) {
  auto& polled = m_state->polled;
  // WSAPoll refuses an empty set; poll() just waits.
  if (polled.empty()) {
    ::Sleep(timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    return 0;
  }
  const int count = ::WSAPoll(polled.data(), static_cast<ULONG>(polled.size()),
                              timeoutMs < 0 ? -1 : timeoutMs);
  if (count == SOCKET_ERROR) return -1;
  int filled = 0;
  for (size_t i = 0; i < polled.size() && filled < capacity;) {
    const SHORT got = polled[i].revents;
    polled[i].revents = 0;
    // A socket closed while watched is forgotten, as epoll forgets it.
    if (got & POLLNVAL) {
      polled.erase(polled.begin() + static_cast<std::ptrdiff_t>(i));
      m_state->tags.erase(m_state->tags.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    int16_t bits = 0;
    if (got & (POLLRDNORM | POLLRDBAND)) bits |= kWantRead;
    if (got & POLLWRNORM) bits |= kWantWrite;
    // A peer's close shows as POLLHUP alone on Windows; recv then answers
    // 0, so it is readable as poll() reports it on POSIX.
    if (got & POLLHUP) bits |= kWantRead;
    if (got & (POLLERR | POLLHUP)) bits |= kReadyError;
    if (bits != 0) ready[filled++] = Ready{m_state->tags[i], bits};
    ++i;
  }
  return filled;
}

IoStatus AcceptPending(SocketHandle listener, SocketHandle* accepted) {
  const SOCKET s = ::accept(Native(listener), nullptr, nullptr);
  if (s != INVALID_SOCKET) {
    u_long on = 1;
    ::ioctlsocket(s, FIONBIO, &on);
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    *accepted = Handle(s);
    return IoStatus::kDone;
  }
  // A connection reset before it was taken is simply gone.
  switch (::WSAGetLastError()) {
    case WSAEWOULDBLOCK:
    case WSAECONNRESET:
    case WSAENETDOWN:
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
      return IoStatus::kWouldBlock;
    default:
      return IoStatus::kFailed;
  }
}

bool CreateWakePair(SocketHandle* reader, SocketHandle* writer) {
  // Windows has no socketpair: a loopback connection to a listener that
  // lives only for the handshake, on a port the system picks.
  const uint32_t loopback = htonl(INADDR_LOOPBACK);
  const SocketHandle listener = CreateTcpSocket();
  if (listener == kInvalidSocket) return false;
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_addr.s_addr = loopback;
  int size = sizeof self;
  SocketHandle in = kInvalidSocket;
  SocketHandle out = kInvalidSocket;
  const bool listening =
      ::bind(Native(listener), reinterpret_cast<const sockaddr*>(&self), sizeof self) == 0 &&
      ::listen(Native(listener), 1) == 0 &&
      ::getsockname(Native(listener), reinterpret_cast<sockaddr*>(&self), &size) == 0;
  if (listening) out = CreateTcpSocket();
  if (out != kInvalidSocket &&
      ::connect(Native(out), reinterpret_cast<const sockaddr*>(&self), sizeof self) == 0) {
    in = Handle(::accept(Native(listener), nullptr, nullptr));
  }
  ::closesocket(Native(listener));
  if (in == kInvalidSocket) {
    if (out != kInvalidSocket) ::closesocket(Native(out));
    return false;
  }
  u_long on = 1;
  ::ioctlsocket(Native(in), FIONBIO, &on);
  ::ioctlsocket(Native(out), FIONBIO, &on);
  ::SetHandleInformation(reinterpret_cast<HANDLE>(Native(in)), HANDLE_FLAG_INHERIT, 0);
  *reader = in;
  *writer = out;
  return true;
}

int64_t RaiseSocketLimit(int64_t) {
  // Windows sets no per-process limit on sockets; memory is the bound.
  return INT64_MAX;
}

}  // namespace moravel::platform
