#include "moravel/link/tcp_link.h"

#include <algorithm>
#include <chrono>

namespace moravel {

using platform::IoStatus;
using platform::WaitStatus;

CTcpLink::CTcpLink(platform::SocketHandle socket, int32_t nonBlocking, int32_t timeoutMs,
                   const CancelToken* cancel)
    : m_socket(socket), m_nonBlocking(nonBlocking), m_timeout(timeoutMs), m_cancel(cancel) {}

CTcpLink::~CTcpLink() { Close(); }

CTcpLink::Waited CTcpLink::Wait(bool forWrite) const {
  auto once = [&](int32_t ms) {
    return forWrite ? platform::WaitWritable(m_socket, ms) : platform::WaitReadable(m_socket, ms);
  };
  auto convert = [](WaitStatus status) {
    if (status == WaitStatus::kReady) return Waited::kReady;
    return status == WaitStatus::kTimedOut ? Waited::kTimedOut : Waited::kFailed;
  };
  if (m_cancel == nullptr) return convert(once(m_timeout));
  // Slices against one deadline, so the whole wait still lasts the time-out.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_timeout);
  for (;;) {
    if (m_cancel->IsCancelled()) return Waited::kCancelled;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const int32_t slice =
        static_cast<int32_t>(std::clamp<int64_t>(left.count(), 0, kCancelCheckMs));
    const WaitStatus status = once(slice);
    if (status != WaitStatus::kTimedOut) return convert(status);
    if (slice == 0 || Clock::now() >= deadline) {
      return m_cancel->IsCancelled() ? Waited::kCancelled : Waited::kTimedOut;
    }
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
  if (Wait(true) != Waited::kReady) return fail();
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
      switch (Wait(true)) {
        case Waited::kReady: continue;
        case Waited::kTimedOut: return result(-1);
        case Waited::kFailed: return result(-2);
        case Waited::kCancelled: return result(kLinkCancelled);
      }
    }
    if (status == IoStatus::kFailed) return result(-3);
    if (moved == 0) return result(-4);
    sent += moved;
  }
  return result(sent);
}

int CTcpLink::RecvSome(int32_t length, void* buffer) {
  if (length <= 0) return 0;
  for (;;) {
    if (Cancelled()) return kLinkCancelled;
    int32_t moved = 0;
    const IoStatus status = platform::RecvSome(m_socket, buffer, length, &moved);
    if (status == IoStatus::kDone) return moved == 0 ? -4 : moved;
    if (status == IoStatus::kFailed) return -3;
    switch (Wait(false)) {
      case Waited::kReady: break;
      case Waited::kTimedOut: return -1;
      case Waited::kFailed: return -2;
      case Waited::kCancelled: return kLinkCancelled;
    }
  }
}

int CTcpLink::RecvAll(int32_t length, void* buffer) {
  if (length <= 0) return 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  int32_t received = 0;
  while (received < length) {
    const int got = RecvSome(length - received, bytes + received);
    if (got < 0) return got;
    received += got;
  }
  return received;
}

int CTcpLink::Close() {
  if (m_socket == platform::kInvalidSocket) return -1;
  const int rc = platform::CloseSocket(m_socket);
  m_socket = platform::kInvalidSocket;
  return rc;
}

}  // namespace moravel
