/*
 * Carries bytes over one TCP connection and folds time-outs, cancelling, a minimum rate and a
 * reply deadline into small result codes. SendAll and RecvSome loop between the platform call and
 * Wait, whose Waited value they map to a code; RecvAll, RecvReply and Request build on them. The
 * calls share m_metering and m_replyDeadline, set by StartTransfer and RecvReply and read by Wait
 * to bound its slices. Unless the constructor was given an open socket, Connect has to succeed
 * before bytes can move.
 */
#include "moravel/link/tcp_link.h"

#include <algorithm>
#include <chrono>
#include <climits>

namespace moravel {

using platform::IoStatus;
using platform::WaitStatus;

// The meter's rate of 0 never judges a transfer too slow, even after StartTransfer; timeoutMs
// bounds the connect and the later waits alike.
CTcpLink::CTcpLink(platform::SocketHandle socket, int32_t nonBlocking, int32_t timeoutMs,
                   const CancelToken* cancel)
    : m_socket(socket),
      m_nonBlocking(nonBlocking),
      m_timeout(timeoutMs),
      m_replyWait(timeoutMs),
      m_cancel(cancel),
      m_meter(0, kDefaultRateWindowMs) {}

CTcpLink::CTcpLink(int32_t timeoutMs, const CancelToken* cancel, const ExchangeLimits& limits)
    : m_socket(platform::kInvalidSocket),
      m_nonBlocking(1),
      m_timeout(timeoutMs),
      m_replyWait(limits.ReplyWait(timeoutMs)),
      m_cancel(cancel),
      m_meter(limits.minRateBytesPerSecond, limits.rateWindowMs) {}

CTcpLink::~CTcpLink() { Close(); }

CTcpLink::Waited CTcpLink::Wait(bool forWrite, int32_t timeoutMs) {
  auto once = [&](int32_t ms) {
    return forWrite ? platform::WaitWritable(m_socket, ms) : platform::WaitReadable(m_socket, ms);
  };
  auto convert = [](WaitStatus status) {
    if (status == WaitStatus::kReady) return Waited::kReady;
    return status == WaitStatus::kTimedOut ? Waited::kTimedOut : Waited::kFailed;
  };
  const bool sliced = m_cancel != nullptr || m_metering ||
                      m_replyDeadline != Clock::time_point::max();
  if (!sliced) return convert(once(timeoutMs));
  // Slices against one deadline, so the whole wait still lasts the time-out;
  // between them the token, the rate and the reply's deadline are looked at.
  const Clock::time_point deadline =
      std::min(Clock::now() + std::chrono::milliseconds(timeoutMs), m_replyDeadline);
  for (;;) {
    if (Cancelled()) return Waited::kCancelled;
    Clock::time_point now = Clock::now();
    if (m_metering && m_meter.TooSlow(now)) return Waited::kTooSlow;
    Clock::time_point until = deadline;
    if (m_metering) until = std::min(until, m_meter.NextCheck(now));
    if (m_cancel != nullptr) until = std::min(until, now + std::chrono::milliseconds(kCancelCheckMs));
    // The cast drops fractions: 9.4 ms left gives 9, and the slice below becomes 10. A mark
    // already past clamps to 0, which still polls the socket once.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
    // Rounded up, so a slice never ends just short of its mark and spins.
    const int32_t slice = static_cast<int32_t>(
        std::clamp<int64_t>(left.count() + (until > now + left ? 1 : 0), 0, INT32_MAX));
    const WaitStatus status = once(slice);
    if (status != WaitStatus::kTimedOut) return convert(status);
    now = Clock::now();
    // A token raised or a rate lost during the last slice is reported as such and not as a
    // time-out, since a caller may resume sending after a time-out.
    if (now >= deadline) {
      if (Cancelled()) return Waited::kCancelled;
      if (m_metering && m_meter.TooSlow(now)) return Waited::kTooSlow;
      return Waited::kTimedOut;
    }
  }
}

bool CTcpLink::Moved(int32_t bytes) {
  if (!m_metering) return true;
  const Clock::time_point now = Clock::now();
  m_meter.Add(bytes, now);
  return !m_meter.TooSlow(now);
}

void CTcpLink::StartTransfer() {
  // Start empties the meter's samples, so the window begins here and the time spent connecting
  // does not count against the rate.
  m_meter.Start(Clock::now());
  m_metering = true;
}

void CTcpLink::EndTransfer() { m_metering = false; }

int CTcpLink::DiscardReceived() {
  // On a blocking socket the loop below would hang once nothing is left to read, so nothing is
  // dropped there.
  if (m_socket == platform::kInvalidSocket || m_nonBlocking == 0) return 0;
  unsigned char scrap[1024];
  int dropped = 0;
  for (;;) {
    int32_t moved = 0;
    if (platform::RecvSome(m_socket, scrap, sizeof scrap, &moved) != IoStatus::kDone || moved == 0) {
      return dropped;
    }
    dropped += moved;
  }
}

int CTcpLink::Connect(uint32_t address, uint16_t port) {
  if (Cancelled()) return 0;
  m_socket = platform::CreateTcpSocket();
  if (m_socket == platform::kInvalidSocket) return 0;
  auto fail = [this] {
    platform::CloseSocket(m_socket);
    m_socket = platform::kInvalidSocket;
    return 0;
  };
  if (m_nonBlocking != 0 && !platform::SetNonBlocking(m_socket)) return fail();
  const IoStatus started = platform::StartConnect(m_socket, address, port);
  if (started == IoStatus::kDone) return 1;
  if (started == IoStatus::kFailed) return fail();
  // A cancelled wait ends here as 0 too; the caller asks Cancelled() to tell it from a refusal, as
  // PutFile does.
  if (Wait(true, m_timeout) != Waited::kReady) return fail();
  // POSIX reports a refused attempt as writable; only a zero pending error
  // means the connection is really there.
  if (platform::PendingError(m_socket) != 0) return fail();
  return 1;
}

int CTcpLink::SendAll(int32_t length, const void* data, int32_t* sentOut) {
  int32_t sent = 0;
  auto result = [&](int code) {
    if (sentOut != nullptr) *sentOut = sent;
    return code;
  };
  if (length <= 0) return result(0);
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (sent < length) {
    if (Cancelled()) return result(kLinkCancelled);
    int32_t moved = 0;
    const IoStatus status = platform::SendSome(m_socket, bytes + sent, length - sent, &moved);
    if (status == IoStatus::kWouldBlock) {
      switch (Wait(true, m_replyWait)) {
        case Waited::kReady: continue;
        case Waited::kTimedOut: return result(-1);
        case Waited::kFailed: return result(-2);
        case Waited::kCancelled: return result(kLinkCancelled);
        case Waited::kTooSlow: return result(kLinkTooSlow);
      }
    }
    if (status == IoStatus::kFailed) return result(-3);
    if (moved == 0) return result(-4);
    sent += moved;
    // Once the last byte is out the call succeeds even if the rate was missed. With bytes still to
    // go it returns kLinkTooSlow, and sentOut already includes this move.
    if (!Moved(moved)) return result(sent == length ? sent : kLinkTooSlow);
  }
  return result(sent);
}

int CTcpLink::RecvSome(int32_t length, void* buffer) {
  if (length <= 0) return 0;
  for (;;) {
    if (Cancelled()) return kLinkCancelled;
    // Asked before each receive, because a peer whose bytes keep arriving just in time may never
    // make the socket block, and then Wait would not get to judge the rate.
    if (m_metering && m_meter.TooSlow(Clock::now())) return kLinkTooSlow;
    int32_t moved = 0;
    const IoStatus status = platform::RecvSome(m_socket, buffer, length, &moved);
    if (status == IoStatus::kDone) {
      if (moved == 0) return -4;
      // The bytes that came are the caller's; the next call says too slow.
      Moved(moved);
      return moved;
    }
    if (status == IoStatus::kFailed) return -3;
    switch (Wait(false, m_replyWait)) {
      case Waited::kReady: break;
      case Waited::kTimedOut: return -1;
      case Waited::kFailed: return -2;
      case Waited::kCancelled: return kLinkCancelled;
      case Waited::kTooSlow: return kLinkTooSlow;
    }
  }
}

int CTcpLink::RecvAll(int32_t length, void* buffer) {
  if (length <= 0) return 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  int32_t received = 0;
  while (received < length) {
    const int got = RecvSome(length - received, bytes + received);
    // Bytes that came before the failure stay in the buffer but are not reported: if the peer
    // closes after 3 of 8 bytes, the caller sees only -4.
    if (got < 0) return got;
    received += got;
  }
  return received;
}

int CTcpLink::RecvReply(int32_t length, void* buffer) {
  m_replyDeadline = Clock::now() + std::chrono::milliseconds(m_replyWait);
  const int rc = RecvAll(length, buffer);
  // Reset on success and failure alike; a deadline left behind would cut short every later wait on
  // this link.
  m_replyDeadline = Clock::time_point::max();
  return rc;
}

CTcpLink::Answer CTcpLink::Request(const void* request, int32_t requestSize, void* reply,
                                   int32_t replySize) {
  DiscardReceived();
  if (SendAll(requestSize, request) != requestSize) return Answer::kNotSent;
  const int got = RecvReply(replySize, reply);
  if (got == replySize) return Answer::kAnswered;
  // Only a time-out counts as kLate; a closed peer, a failed call, a cancel or a lost rate gives
  // kNotAnswered.
  return got == -1 ? Answer::kLate : Answer::kNotAnswered;
}

int CTcpLink::Close() {
  if (m_socket == platform::kInvalidSocket) return -1;
  const int rc = platform::CloseSocket(m_socket);
  // Cleared even when the close failed, so the destructor's Close does not close the same handle a
  // second time.
  m_socket = platform::kInvalidSocket;
  return rc;
}

}  // namespace moravel
