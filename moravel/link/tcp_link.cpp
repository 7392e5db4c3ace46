#include "moravel/link/tcp_link.h"
namespace moravel {
CTcpLink::CTcpLink(platform::SocketHandle s, int32_t nb, int32_t t) : m_socket(s), m_nonBlocking(nb), m_timeout(t) {}
CTcpLink::~CTcpLink() { Close(); }
int CTcpLink::Connect(uint32_t, uint16_t) { return 0; }
int CTcpLink::SendAll(int32_t, const void*, int32_t*) { return -3; }
int CTcpLink::RecvAll(int32_t, void*) { return -3; }
int CTcpLink::Close() { return -1; }
}  // namespace moravel
