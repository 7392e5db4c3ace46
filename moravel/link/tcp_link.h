// CTcpLink: the short-lived TCP client of one device exchange. An operation
// creates it on its stack, connects, sends one request, reads at most one
// reply and closes it; it is never shared, copied or reused. Single-threaded:
// it lives and dies on the thread that runs the operation.
//
// Every wait (connect, each writability/readability wait) is bounded by the
// time-out afresh; a transfer that keeps moving never times out as a whole.
#pragma once

#include <cstdint>

#include "moravel/link/platform_socket.h"

namespace moravel {

class CTcpLink {
 public:
  CTcpLink(platform::SocketHandle socket, int32_t nonBlocking, int32_t timeoutMs);
  explicit CTcpLink(int32_t timeoutMs) : CTcpLink(platform::kInvalidSocket, 1, timeoutMs) {}
  ~CTcpLink();
  CTcpLink(const CTcpLink&) = delete;
  CTcpLink& operator=(const CTcpLink&) = delete;

  // address in network byte order (inet_addr), port in host order.
  // 1 when established, 0 otherwise (then no socket is left open). A refused
  // attempt is never reported as established: the pending error is read.
  int Connect(uint32_t address, uint16_t port);

  // length when every byte went out; 0 for length <= 0 (nothing awaited);
  // -1 a writability wait timed out; -2 the wait failed; -3 send failed;
  // -4 a send took zero bytes. When sentOut is given it receives the number
  // of bytes taken before the return, so a caller can resume after a time-out
  // without sending any byte twice.
  int SendAll(int32_t length, const void* data, int32_t* sentOut = nullptr);

  // length when exactly length bytes arrived; 0 for length <= 0; -1 time-out;
  // -2 the wait failed; -3 recv failed; -4 the peer closed first.
  int RecvAll(int32_t length, void* buffer);

  // The close's result (0 on success) when a socket was open; -1 otherwise.
  int Close();

  platform::SocketHandle socket() const { return m_socket; }

 private:
  platform::SocketHandle m_socket;
  int32_t m_nonBlocking;
  int32_t m_timeout;
};

}  // namespace moravel
