// What the socket layer does the same on every system: the time-out split
// and reading an address. The system's side is in platform_socket_posix.cpp
// / _win32.cpp.
#include "moravel/link/platform_socket.h"

#include <cstring>
#include <optional>

#include "common/platform/inet_address.h"

namespace moravel::platform {

WaitTime SplitTimeout(int32_t milliseconds) {
  return {milliseconds / 1000, (milliseconds % 1000) * 1000};
}

uint32_t ParseIpv4Address(const char* text) {
  if (text == nullptr) return kAddressNone;
  // The portable reader rather than the system's inet_addr: Windows' one
  // accepts forms glibc's refuses, and a list must mean the same devices
  // wherever it is read. As from inet_addr, a failure and 255.255.255.255
  // give the same value.
  const std::optional<uint32_t> host = common::ParseInetAddress(text);
  if (!host) return kAddressNone;
  // Network byte order is the first part in the first byte in memory,
  // whatever the machine's own order.
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(*host >> 24), static_cast<unsigned char>(*host >> 16),
      static_cast<unsigned char>(*host >> 8), static_cast<unsigned char>(*host)};
  uint32_t network;
  std::memcpy(&network, bytes, sizeof network);
  return network;
}

}  // namespace moravel::platform
