// POSIX sockets behind platform_socket.h.
#include "moravel/link/platform_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace moravel::platform {
namespace {

// Carries out the socket calls on Linux and turns return codes and errno into the small status
// values. A client creates a socket, makes it non-blocking and starts a connect; if that would
// block, it waits for writability and then reads the real outcome from PendingError. SendSome and
// RecvSome each make one transfer, with a wait between attempts that would block. A server on one
// thread registers its sockets in a SocketWaitSet and takes connections with AcceptPending.
bool IsWouldBlock(int error) {
  return error == EWOULDBLOCK || error == EAGAIN || error == EINPROGRESS;
}

// select() on one socket, in the read or the write set. select() rather than
// poll() keeps the seconds/microseconds split that the device link documents;
// a descriptor beyond FD_SETSIZE cannot be waited on this way and fails.
WaitStatus WaitFor(SocketHandle socket, int32_t timeoutMs, bool forWrite) {
  if (socket < 0 || socket >= FD_SETSIZE) return WaitStatus::kFailed;
  // A negative time-out becomes a single check without waiting, unlike AcceptTcp and
  // SocketWaitSet::Wait, where -1 means forever. 2500 ms splits into 2 s + 500000 us.
  const WaitTime split = SplitTimeout(timeoutMs < 0 ? 0 : timeoutMs);
  fd_set set;
  FD_ZERO(&set);
  FD_SET(socket, &set);
  timeval tv{split.seconds, split.microseconds};
  int ready;
  // Linux's select() leaves the time not yet slept in tv, so a retry after a signal waits only for
  // the remainder.
  do {
    ready = ::select(socket + 1, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr,
                     &tv);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return WaitStatus::kFailed;
  return ready == 0 ? WaitStatus::kTimedOut : WaitStatus::kReady;
}

}  // namespace

SocketHandle CreateTcpSocket() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  return s < 0 ? kInvalidSocket : s;
}

bool SetNonBlocking(SocketHandle socket) {
  const int flags = ::fcntl(socket, F_GETFL, 0);
  // The flags are read first and OR-ed, so that setting O_NONBLOCK keeps the others.
  return flags >= 0 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

IoStatus StartConnect(SocketHandle socket, uint32_t address, uint16_t port) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = address;
  int rc;
  do {
    rc = ::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
  } while (rc < 0 && errno == EINTR);
  if (rc == 0) return IoStatus::kDone;
  return IsWouldBlock(errno) ? IoStatus::kWouldBlock : IoStatus::kFailed;
}

int PendingError(SocketHandle socket) {
  int error = 0;
  socklen_t size = sizeof error;
  // Reading SO_ERROR also clears it, so a connect failure must be kept from the first call; a
  // second one would return 0.
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

WaitStatus WaitWritable(SocketHandle socket, int32_t timeoutMs) {
  return WaitFor(socket, timeoutMs, true);
}

WaitStatus WaitReadable(SocketHandle socket, int32_t timeoutMs) {
  return WaitFor(socket, timeoutMs, false);
}

IoStatus SendSome(SocketHandle socket, const void* data, int32_t length, int32_t* moved) {
  // MSG_NOSIGNAL: a peer that went away must give an error code, not SIGPIPE.
  ssize_t n;
  do {
    // The kernel may take fewer than length bytes; that is still kDone, and the caller has to
    // continue from *moved.
    n = ::send(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return IsWouldBlock(errno) ? IoStatus::kWouldBlock : IoStatus::kFailed;
  *moved = static_cast<int32_t>(n);
  return IoStatus::kDone;
}

IoStatus RecvSome(SocketHandle socket, void* buffer, int32_t length, int32_t* moved) {
  ssize_t n;
  do {
    n = ::recv(socket, buffer, static_cast<size_t>(length), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return IsWouldBlock(errno) ? IoStatus::kWouldBlock : IoStatus::kFailed;
  *moved = static_cast<int32_t>(n);
  return IoStatus::kDone;
}

int CloseSocket(SocketHandle socket) { return ::close(socket); }

SocketHandle ListenTcp(uint32_t address, uint16_t port, int backlog) {
  const SocketHandle s = CreateTcpSocket();
  if (s == kInvalidSocket) return kInvalidSocket;
  const int on = 1;
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_port = htons(port);
  self.sin_addr.s_addr = address;
  if (::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(s, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
      ::listen(s, backlog) != 0) {
    // close() may overwrite errno, so the cause is put back for LastSocketErrorText.
    const int saved = errno;
    ::close(s);
    errno = saved;
    return kInvalidSocket;
  }
  return s;
}

SocketHandle AcceptTcp(SocketHandle listener, int32_t timeoutMs) {
  // poll() has no FD_SETSIZE bound, so a listener with a high descriptor can be waited on here.
  pollfd p{listener, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return kInvalidSocket;
  int s;
  do {
    // On Linux an accepted socket does not inherit the listener's O_NONBLOCK, so leaving out
    // SOCK_NONBLOCK is enough to make it blocking.
    s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  } while (s < 0 && errno == EINTR);
  return s < 0 ? kInvalidSocket : s;
}

// The descriptor stays open and still needs CloseSocket.
void ShutdownSocket(SocketHandle socket) { ::shutdown(socket, SHUT_RDWR); }

const char* LastSocketErrorText() { return std::strerror(errno); }

struct SocketWaitSet::State {
  int epoll = -1;
  // Kept between waits so that its storage is reused.
  std::vector<epoll_event> events;
};

SocketWaitSet::SocketWaitSet() : m_state(new State) {
  m_state->epoll = ::epoll_create1(EPOLL_CLOEXEC);
}

SocketWaitSet::~SocketWaitSet() {
  if (m_state->epoll >= 0) ::close(m_state->epoll);
  delete m_state;
}

bool SocketWaitSet::Valid() const { return m_state->epoll >= 0; }

bool SocketWaitSet::Watch(SocketHandle socket, int16_t want, void* tag) {
  // ENOENT means the socket was not being watched, so stopping twice still succeeds.
  if (want == 0) {
    // Unwatched rather than watched for nothing: epoll reports a hang-up
    // whatever one asks for, which would wake the loop again and again.
    return ::epoll_ctl(m_state->epoll, EPOLL_CTL_DEL, socket, nullptr) == 0 || errno == ENOENT;
  }
  epoll_event event{};
  if (want & kWantRead) event.events |= EPOLLIN;
  if (want & kWantWrite) event.events |= EPOLLOUT;
  event.data.ptr = tag;
  // Modifying comes first because changing a watched socket is allowed; only ENOENT, a socket not
  // yet in the set, leads to adding it.
  if (::epoll_ctl(m_state->epoll, EPOLL_CTL_MOD, socket, &event) == 0) return true;
  return errno == ENOENT && ::epoll_ctl(m_state->epoll, EPOLL_CTL_ADD, socket, &event) == 0;
}

int SocketWaitSet::Wait(Ready* ready, int capacity, int32_t timeoutMs) {
  m_state->events.resize(static_cast<size_t>(capacity));
  const int count = ::epoll_wait(m_state->epoll, m_state->events.data(), capacity, timeoutMs);
  // A signal looks like a time-out, so the caller's loop simply comes round again.
  if (count < 0) return errno == EINTR ? 0 : -1;
  for (int i = 0; i < count; ++i) {
    const uint32_t got = m_state->events[static_cast<size_t>(i)].events;
    int16_t bits = 0;
    if (got & EPOLLIN) bits |= kWantRead;
    if (got & EPOLLOUT) bits |= kWantWrite;
    // epoll reports these two without being asked. A hang-up on a readable socket gives kWantRead
    // | kReadyError, 1 | 4 = 5, so both bits can arrive in one entry.
    if (got & (EPOLLERR | EPOLLHUP)) bits |= kReadyError;
    ready[i] = {m_state->events[static_cast<size_t>(i)].data.ptr, bits};
  }
  return count;
}

IoStatus AcceptPending(SocketHandle listener, SocketHandle* accepted) {
  int s;
  do {
    s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  } while (s < 0 && errno == EINTR);
  if (s >= 0) {
    *accepted = s;
    return IoStatus::kDone;
  }
  // A connection reset before it was taken is simply gone; Linux also passes
  // the new socket's pending network errors up through accept().
  switch (errno) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two values differ, since equal case labels would not compile.
    case EWOULDBLOCK:
#endif
    case ECONNABORTED:
    case EPROTO:
    case EPERM:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
      // The listener is watched level-triggered, so if another connection is still pending the
      // next Wait reports it again.
      return IoStatus::kWouldBlock;
    default:
      return IoStatus::kFailed;
  }
}

bool CreateWakePair(SocketHandle* reader, SocketHandle* writer) {
  int pair[2];
  // Both ends are non-blocking, so a thread that wakes the loop cannot stall on a full buffer; the
  // reader is readable by then anyway.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) return false;
  *reader = pair[0];
  *writer = pair[1];
  return true;
}

int64_t RaiseSocketLimit(int64_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur != RLIM_INFINITY && static_cast<int64_t>(limit.rlim_cur) < wanted) {
    rlimit raised = limit;
    // Goes straight to the hard limit, not just to wanted. With soft 1024, hard 4096 and wanted
    // 10000 the result is 4096, so the caller must compare the returned value with what it needs.
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  // If setrlimit failed, limit still holds the old soft value. Infinity is mapped separately
  // because casting RLIM_INFINITY to a signed type would give -1 on Linux.
  return limit.rlim_cur == RLIM_INFINITY ? INT64_MAX : static_cast<int64_t>(limit.rlim_cur);
}

}  // namespace moravel::platform
