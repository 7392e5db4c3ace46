#include "moravel/link/platform_socket.h"
namespace moravel::platform {
WaitTime SplitTimeout(int32_t ms) { return {ms / 1000, (ms % 1000) * 1000}; }
uint32_t ParseIpv4Address(const char*) { return kAddressNone; }
SocketHandle CreateTcpSocket() { return kInvalidSocket; }
bool SetNonBlocking(SocketHandle) { return false; }
IoStatus StartConnect(SocketHandle, uint32_t, uint16_t) { return IoStatus::kFailed; }
int PendingError(SocketHandle) { return -1; }
WaitStatus WaitWritable(SocketHandle, int32_t) { return WaitStatus::kFailed; }
WaitStatus WaitReadable(SocketHandle, int32_t) { return WaitStatus::kFailed; }
IoStatus SendSome(SocketHandle, const void*, int32_t, int32_t*) { return IoStatus::kFailed; }
IoStatus RecvSome(SocketHandle, void*, int32_t, int32_t*) { return IoStatus::kFailed; }
int CloseSocket(SocketHandle) { return -1; }
SocketHandle ListenTcp(uint32_t, uint16_t, int) { return kInvalidSocket; }
SocketHandle AcceptTcp(SocketHandle, int32_t) { return kInvalidSocket; }
void ShutdownSocket(SocketHandle) {}
const char* LastSocketErrorText() { return ""; }
}  // namespace moravel::platform
