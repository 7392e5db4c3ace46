// moravel-devsim's request parsing: a DeviceSimulator on 127.0.10.2 gets the
// input's bytes after the first as one connection's request (the first
// byte picks the command or the file service), and MapDevicePath gets them
// as a UTF-16LE device path. A mapped path must stay inside the root.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "moravel/devsim/device_simulator.h"

namespace {

constexpr char kDeviceAddress[] = "127.0.10.2";
moravel::devsim::DeviceSimulator* g_device = nullptr;
std::filesystem::path g_root;

// Tens of thousands of connections a minute use up the loopback's ephemeral
// ports in TIME_WAIT now and then: a failed connect is retried for a while
// (closing with a reset keeps fewer ports waiting). A device that stays
// unreachable has lost its listener, which is a finding.
int Connect(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = inet_addr(kDeviceAddress);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    usleep(20000);
  }
  abort();
}

void Exchange(uint16_t port, const uint8_t* data, size_t size) {
  const int fd = Connect(port);
  size_t sent = 0;
  while (sent < size) {
    const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  timeval wait{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char buffer[4096];
  while (recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::EnterScratchFolder();
  g_root = std::filesystem::current_path() / "root";
  std::filesystem::create_directories(g_root / "UserDev");
  moravel::devsim::DeviceSimulatorOptions options;
  options.listenAddress = kDeviceAddress;
  options.root = g_root;
  options.log = [](const std::string&) {};
  g_device = new moravel::devsim::DeviceSimulator(options);
  std::string error;
  if (!g_device->Start(&error)) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::u16string path;
  for (size_t i = 1; i + 1 < size; i += 2) {
    path.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  std::filesystem::path mapped;
  std::string why;
  if (moravel::devsim::MapDevicePath(g_root, path, false, &mapped, &why)) {
    const std::string inside = g_root.lexically_normal().string();
    const std::string result = mapped.lexically_normal().string();
    if (result.compare(0, inside.size(), inside) != 0) abort();  // escaped the root
  }
  Exchange(data[0] % 2 == 0 ? 34918 : 8765, data + 1, size - 1);
  return 0;
}
