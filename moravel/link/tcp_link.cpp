#include "moravel/link/tcp_link.h"

namespace moravel {

using platform::IoStatus;
using platform::WaitStatus;

CTcpLink::CTcpLink(platform::SocketHandle socket, int32_t nonBlocking, int32_t timeoutMs)
    : m_socket(socket), m_nonBlocking(nonBlocking), m_timeout(timeoutMs) {}

CTcpLink::~CTcpLink() { Close(); }

int CTcpLink::Connect(uint32_t address, uint16_t port) {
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
  if (platform::WaitWritable(m_socket, m_timeout) != WaitStatus::kReady) return fail();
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
    const WaitStatus waited = platform::WaitWritable(m_socket, m_timeout);
    if (waited == WaitStatus::kTimedOut) return result(-1);
    if (waited == WaitStatus::kFailed) return result(-2);
    int32_t moved = 0;
    const IoStatus status = platform::SendSome(m_socket, bytes + sent, length - sent, &moved);
    if (status == IoStatus::kWouldBlock) continue;
    if (status == IoStatus::kFailed) return result(-3);
    if (moved == 0) return result(-4);
    sent += moved;
  }
  return result(sent);
}

int CTcpLink::RecvAll(int32_t length, void* buffer) {
  if (length <= 0) return 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  int32_t received = 0;
  while (received < length) {
    const WaitStatus waited = platform::WaitReadable(m_socket, m_timeout);
    if (waited == WaitStatus::kTimedOut) return -1;
    if (waited == WaitStatus::kFailed) return -2;
    int32_t moved = 0;
    const IoStatus status =
        platform::RecvSome(m_socket, bytes + received, length - received, &moved);
    if (status == IoStatus::kWouldBlock) continue;
    if (status == IoStatus::kFailed) return -3;
    if (moved == 0) return -4;
    received += moved;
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
