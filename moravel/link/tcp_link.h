// CTcpLink: the short-lived TCP client of one device exchange. An operation
// creates it on its stack, connects, sends one request, reads at most one
// reply and closes it; it is never shared, copied or reused. Single-threaded:
// it lives and dies on the thread that runs the operation; only its cancel
// token is raised from elsewhere.
//
// Every wait (connect, each writability/readability wait) is bounded by the
// time-out afresh; a transfer that keeps moving never times out as a whole.
// Sends and receives are tried first and waited for only when the socket
// would block, so a fast peer costs one system call per buffer, not two.
// With a cancel token, each wait is cut into slices of kCancelCheckMs and the
// token is read between them and before every send or receive.
#pragma once

#include <cstdint>

#include "moravel/link/cancel_token.h"
#include "moravel/link/platform_socket.h"

namespace moravel {

// SendAll/RecvAll/RecvSome's result when the cancel token ended the wait.
inline constexpr int kLinkCancelled = -5;

class CTcpLink {
 public:
  CTcpLink(platform::SocketHandle socket, int32_t nonBlocking, int32_t timeoutMs,
           const CancelToken* cancel = nullptr);
  explicit CTcpLink(int32_t timeoutMs, const CancelToken* cancel = nullptr)
      : CTcpLink(platform::kInvalidSocket, 1, timeoutMs, cancel) {}
  ~CTcpLink();
  CTcpLink(const CTcpLink&) = delete;
  CTcpLink& operator=(const CTcpLink&) = delete;

  // address in network byte order (inet_addr), port in host order.
  // 1 when established, 0 otherwise (then no socket is left open). A refused
  // attempt is never reported as established: the pending error is read.
  int Connect(uint32_t address, uint16_t port);

  // length when every byte went out; 0 for length <= 0 (nothing awaited);
  // -1 a writability wait timed out; -2 the wait failed; -3 send failed;
  // -4 a send took zero bytes; kLinkCancelled the token was raised. When sentOut is given it receives the number
  // of bytes taken before the return, so a caller can resume after a time-out
  // without sending any byte twice.
  int SendAll(int32_t length, const void* data, int32_t* sentOut = nullptr);

  // length when exactly length bytes arrived; 0 for length <= 0; -1 time-out;
  // -2 the wait failed; -3 recv failed; -4 the peer closed first;
  // kLinkCancelled the token was raised.
  int RecvAll(int32_t length, void* buffer);

  // Whatever is there, at least 1 and at most length bytes, waiting (as
  // RecvAll does) only while nothing is: the count, or RecvAll's codes.
  int RecvSome(int32_t length, void* buffer);

  // True once the token (if any) was raised; Connect then returns 0.
  bool Cancelled() const { return m_cancel != nullptr && m_cancel->IsCancelled(); }

  // The close's result (0 on success) when a socket was open; -1 otherwise.
  int Close();

  platform::SocketHandle socket() const { return m_socket; }

 private:
  enum class Waited { kReady, kTimedOut, kFailed, kCancelled };
  Waited Wait(bool forWrite) const;

  platform::SocketHandle m_socket;
  int32_t m_nonBlocking;
  int32_t m_timeout;
  const CancelToken* m_cancel;
};

}  // namespace moravel
