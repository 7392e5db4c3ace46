/*
 * Hands out free loopback addresses from one process-wide allocator. Its constructor picks a
 * starting /24 block from the process id, and Take walks upward from there, probing candidates
 * with a trial bind before they become dotted text. The probe's socket is closed again, so nothing
 * reserves an address; within the process the advancing next_ keeps callers apart.
 */
#include "tests/support/loopback.h"

#ifdef _WIN32
#include <winsock2.h>
#define close closesocket
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <mutex>

#include "common/platform/inet_address.h"
#include "common/platform/process.h"

namespace test_support {
namespace {

constexpr std::uint32_t kRangeStart = 0x7F800000;  // 127.128.0.0
constexpr std::uint32_t kBlocks = 1u << 15;           // /24 blocks in 127.128.0.0/9
constexpr std::uint16_t kProbePorts[] = {34918, 8765};

// True when something already listens on one of the device ports there.
bool InUse(std::uint32_t address) {
#ifdef _WIN32
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) return false;
#endif
  for (std::uint16_t port : kProbePorts) {
    const auto fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Counts as free when no socket can be made; answering busy would keep Take looping.
    if (fd == static_cast<decltype(fd)>(-1)) return false;
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = htonl(address);
    // A failed bind counts as busy whatever its cause, so an address this machine cannot bind is
    // skipped too.
    const bool busy = ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0;
    ::close(fd);
    if (busy) return true;
  }
  return false;
}

class Allocator {
 public:
  Allocator() {
    // Sequential process ids land far apart.
    const std::uint32_t block = (static_cast<std::uint32_t>(common::CurrentProcessId()) * 2654435761u >> 7) % kBlocks;
    next_ = kRangeStart + block * 256 + 1;
  }

  std::vector<std::uint32_t> Take(int count) {
    // Held through the probes too, so two threads cannot draw the same candidate.
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::uint32_t> taken;
    while (static_cast<int>(taken.size()) < count) {
      const std::uint32_t candidate = next_++;
      const std::uint32_t host = candidate & 0xFF;
      if (host == 0 || host == 255) continue;
      if (next_ >= kRangeStart + kBlocks * 256) next_ = kRangeStart + 1;
      if (InUse(candidate)) continue;
      taken.push_back(candidate);
    }
    return taken;
  }

 private:
  std::mutex mutex_;
  std::uint32_t next_;
};

Allocator& TheAllocator() {
  static Allocator allocator;
  return allocator;
}

}  // namespace

std::string LoopbackAddress() { return common::FormatDottedAddress(TheAllocator().Take(1).front()); }

std::vector<std::string> LoopbackAddresses(int count) {
  std::vector<std::string> texts;
  for (std::uint32_t value : TheAllocator().Take(count)) texts.push_back(common::FormatDottedAddress(value));
  return texts;
}

}  // namespace test_support
