// The device link against a fuzzed peer: an in-process device on 127.0.10.1
// (command service 34918, file service 8765) answers every connection with
// the input's bytes after the first, then closes. The first byte picks the
// operation: ReadVersion, SetSpeakerMode, SetRingDuration, SetDeviceNumber,
// or GetFile (the file service's file_header and content).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "fuzz/fuzz_support.h"
#include "moravel/link/command_messages.h"
#include "moravel/link/file_transfer.h"

namespace {

constexpr char kPeerAddress[] = "127.0.10.1";

std::mutex g_replyLock;
std::string g_reply;

class QuietProgress : public moravel::ProgressSink {
 public:
  void ReportProgress(const moravel::TransferProgress&) override {}
  void ClearProgress() override {}
};

int Listen(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = inet_addr(kPeerAddress);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
    abort();
  }
  return fd;
}

// Reads what the client sends for a moment, answers with the reply, closes.
void Serve(int listener) {
  for (;;) {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    // The request arrives at once; after its first bytes a short pause
    // means the client has sent all and waits for the answer.
    timeval first{0, 200000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &first, sizeof first);
    char buffer[4096];
    if (recv(fd, buffer, sizeof buffer, 0) > 0) {
      timeval pause{0, 2000};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &pause, sizeof pause);
      while (recv(fd, buffer, sizeof buffer, 0) > 0) {
      }
    }
    std::string reply;
    {
      std::lock_guard<std::mutex> guard(g_replyLock);
      reply = g_reply;
    }
    size_t sent = 0;
    while (sent < reply.size()) {
      const ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    close(fd);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::EnterScratchFolder();
  const int command = Listen(34918);
  const int file = Listen(8765);
  std::thread(Serve, command).detach();
  std::thread(Serve, file).detach();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  {
    std::lock_guard<std::mutex> guard(g_replyLock);
    g_reply.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  }
  switch (data[0] % 5) {
    case 0: {
      unsigned char version[64 + 2] = {};
      moravel::ReadVersion(kPeerAddress, version);
      break;
    }
    case 1:
      moravel::SetSpeakerMode(kPeerAddress, 1);
      break;
    case 2:
      moravel::SetRingDuration(kPeerAddress, 30);
      break;
    case 3:
      moravel::SetDeviceNumber(kPeerAddress, u"1010101001");
      break;
    default: {
      QuietProgress progress;
      moravel::ExchangeContext context = moravel::ContextFor(kPeerAddress);
      context.progress = &progress;
      moravel::GetFile(context, u"\\UserDev\\test.xml", u"download.xml");
      break;
    }
  }
  return 0;
}
