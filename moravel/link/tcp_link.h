// CTcpLink: the short-lived TCP client of one device exchange. An operation
// creates it on its stack, connects, sends one request, reads at most one
// reply and closes it; it is never shared, copied or reused. Single-threaded:
// it lives and dies on the thread that runs the operation; only its cancel
// token is raised from elsewhere.
//
// The connect wait is the operation's time-out; once connected, every
// writability/readability wait is bounded by the exchange's reply wait
// (ExchangeLimits, the operation's time-out unless the user set another)
// afresh. Two bounds span many waits: a short reply taken with RecvReply
// must arrive whole within one reply wait, and between StartTransfer and
// EndTransfer the bytes moved must keep the exchange's minimum rate
// (rate_meter.h), else the call returns kLinkTooSlow.
// Sends and receives are tried first and waited for only when the socket
// would block, so a fast peer costs one system call per buffer, not two.
// With a cancel token, each wait is cut into slices of kCancelCheckMs and the
// token is read between them and before every send or receive.
#pragma once

#include <cstdint>

#include "moravel/link/cancel_token.h"
#include "moravel/link/exchange_limits.h"
#include "moravel/link/platform_socket.h"
#include "moravel/link/rate_meter.h"

namespace moravel {

// SendAll/RecvAll/RecvSome's result when the cancel token ended the wait.
inline constexpr int kLinkCancelled = -5;
// SendAll/RecvAll/RecvSome's result when a watched transfer fell below the
// exchange's minimum rate.
inline constexpr int kLinkTooSlow = -6;

class CTcpLink {
 public:
  CTcpLink(platform::SocketHandle socket, int32_t nonBlocking, int32_t timeoutMs,
           const CancelToken* cancel = nullptr);
  explicit CTcpLink(int32_t timeoutMs, const CancelToken* cancel = nullptr)
      : CTcpLink(platform::kInvalidSocket, 1, timeoutMs, cancel) {}
  // timeoutMs is the connect wait; limits give the waits once connected.
  CTcpLink(int32_t timeoutMs, const CancelToken* cancel, const ExchangeLimits& limits);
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

  // RecvAll for a short reply: the whole of it within one reply wait from
  // the call, however it trickles in; -1 when that ran out.
  int RecvReply(int32_t length, void* buffer);

  // Drops whatever the peer sent that has already arrived, without waiting:
  // called before a request, so bytes the device sent unasked are never
  // taken for its answer. The count dropped.
  int DiscardReceived();

  // One request and its fixed-size reply: what the peer sent unasked is
  // dropped first (DiscardReceived), the request goes out whole, and the
  // reply is taken with RecvReply. kNotSent / kNotAnswered also cover a
  // cancelled exchange (Cancelled() tells).
  enum class Answer { kAnswered, kNotSent, kNotAnswered, kLate };
  Answer Request(const void* request, int32_t requestSize, void* reply, int32_t replySize);

  // From StartTransfer to EndTransfer every byte moved counts toward the
  // exchange's minimum rate.
  void StartTransfer();
  void EndTransfer();

  // True once the token (if any) was raised; Connect then returns 0.
  bool Cancelled() const { return m_cancel != nullptr && m_cancel->IsCancelled(); }

  // The close's result (0 on success) when a socket was open; -1 otherwise.
  int Close();

  platform::SocketHandle socket() const { return m_socket; }

 private:
  using Clock = RateMeter::Clock;
  enum class Waited { kReady, kTimedOut, kFailed, kCancelled, kTooSlow };
  Waited Wait(bool forWrite, int32_t timeoutMs);
  // Counts a move toward the rate; false when the transfer is now too slow.
  bool Moved(int32_t bytes);

  platform::SocketHandle m_socket;
  int32_t m_nonBlocking;
  int32_t m_timeout;
  int32_t m_replyWait;
  const CancelToken* m_cancel;
  RateMeter m_meter;
  bool m_metering = false;
  // Set while RecvReply runs: no wait lasts beyond it.
  Clock::time_point m_replyDeadline = Clock::time_point::max();
};

}  // namespace moravel
