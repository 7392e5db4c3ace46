// The stand-in device under load and on a bad day: clients racing for one
// file name, crowds of idle connections, the open-files limit.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "moravel/devsim/device_simulator.h"
#include "moravel/link/command_messages.h"
#include "moravel/link/file_transfer.h"
#include "tests/moravel/devsim/devsim_process.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_folder.h"

namespace moravel::devsim {
namespace {

using test_support::LoopbackAddress;
using test_support::ScratchFolder;

// A plain client socket; blocking unless asked otherwise.
int Connect(const std::string& address, uint16_t port, bool wait = true) {
  // With wait false the socket is created non-blocking, so connect comes back at once, with the
  // handshake still going on.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = inet_addr(address.c_str());
  // Only a blocking connect counts as failed here. A non-blocking one normally returns -1 with
  // EINPROGRESS, so its descriptor is handed back whatever connect said, and the caller still has
  // to close it.
  if (connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0 && wait) {
    close(fd);
    return -1;
  }
  return fd;
}

// send may take only part of the bytes, so the loop carries on from where it stopped. MSG_NOSIGNAL
// turns a closed peer into a false result; without it SIGPIPE would end the whole test program.
bool SendAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// True when the peer closes the connection within timeoutMs.
bool ClosedByPeer(int fd, int timeoutMs) {
  // timeval wants whole seconds and the rest in microseconds: 1250 ms becomes 1 s and 250000 us.
  timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char byte;
  // recv gives 0 only for an orderly close. A timeout or a reset gives -1 and a byte from the peer
  // gives 1, so all of those count as not closed.
  return recv(fd, &byte, 1, 0) == 0;
}

// The bytes repeat only every 251 positions, and two neighbouring seeds differ at every index:
// seed 1 starts 1, 32, 63 and seed 2 starts 2, 33, 64. A block taken from the other upload
// therefore shows up in a comparison.
std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed) % 251);
  return bytes;
}

// Builds the header alone; length is what it announces, and the caller sends that many payload
// bytes after it. The string is sized first because EncodeNetHeader writes straight into its
// storage.
std::string PutRequest(const std::u16string& path, std::size_t length) {
  std::string header(kNetHeaderSize, '\0');
  EncodeNetHeader(kPutFileCommandWord, path, static_cast<int32_t>(length),
                  reinterpret_cast<unsigned char*>(header.data()));
  return header;
}

// A device inside the test process. The constructor overwrites listenAddress, root and log in the
// options passed in, so a test can tune only the other fields.
struct InProcessDevice {
  explicit InProcessDevice(DeviceSimulatorOptions options = {}) {
    options.listenAddress = address;
    options.root = root.Root();
    // The callback may run on a thread of the device while the test reads lines, so both sides
    // take the mutex.
    options.log = [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex);
      lines.push_back(line);
    };
    device = std::make_unique<DeviceSimulator>(options);
    std::string error;
    EXPECT_TRUE(device->Start(&error)) << error;
  }
  // Returns a copy made under the lock, so a test can walk through it while the device goes on
  // logging.
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex);
    return lines;
  }
  std::string address = LoopbackAddress();
  ScratchFolder root;
  std::mutex mutex;
  std::vector<std::string> lines;
  // Declared last and so destroyed first: the device is gone before the mutex, lines and folder it
  // was given.
  std::unique_ptr<DeviceSimulator> device;
};

TEST(DevsimEventLoopTest, TwoUploadsOfOneNameAtOnceStoreOneOfThemWhole) {
  InProcessDevice device;
  const std::size_t size = 1 << 20;
  const std::string first = Pattern(size, 1);
  const std::string second = Pattern(size, 2);
  const int a = Connect(device.address, kFilePort);
  const int b = Connect(device.address, kFilePort);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Interleaved halves: both uploads are under way at the same moment.
  const std::size_t half = size / 2;
  // The header promises the full size but only half the payload follows, so this upload has to
  // stay open while the other one starts.
  ASSERT_TRUE(SendAll(a, PutRequest(u"\\UserDev\\same.bin", size) + first.substr(0, half)));
  ASSERT_TRUE(SendAll(b, PutRequest(u"\\UserDev\\same.bin", size) + second.substr(0, half)));
  ASSERT_TRUE(SendAll(a, first.substr(half)));
  ASSERT_TRUE(SendAll(b, second.substr(half)));
  close(a);
  close(b);
  // The clients read no reply, so the wait for two requests is what tells the test that the device
  // has dealt with both.
  ASSERT_TRUE(device.device->WaitForRequests(2, 10000));
  const std::string stored = device.root.Read("UserDev/same.bin");
  // Either upload may win, but the file must be all of one. On a failure only the size is printed,
  // not a megabyte of pattern.
  EXPECT_TRUE(stored == first || stored == second) << "a mix of " << stored.size() << " bytes";
  // One name in the folder also means that neither upload left a temporary file behind.
  EXPECT_EQ(device.root.List("UserDev"), std::vector<std::string>{"same.bin"});
  // The upload whose file was replaced counts as stored too, so no line may say anything else.
  for (const std::string& line : device.Lines()) {
    EXPECT_NE(line.find("-> stored"), std::string::npos) << line;
  }
}

TEST(DevsimEventLoopTest, AnIdleConnectionIsClosedAfterTheIdleTime) {
  DeviceSimulatorOptions options;
  options.idleTimeoutMs = 200;
  InProcessDevice device(options);
  const int idle = Connect(device.address, kCommandPort);
  ASSERT_GE(idle, 0);
  ASSERT_TRUE(SendAll(idle, std::string(10, '\x01')));  // part of a header
  // The 5000 ms are only the test's own patience, far above the 200 ms after which the device
  // should hang up.
  EXPECT_TRUE(ClosedByPeer(idle, 5000));
  close(idle);
  ASSERT_TRUE(device.device->WaitForRequests(1, 2000));
  // len=10 is the ten bytes sent above: the log tells how far the header got before the time ran
  // out.
  EXPECT_EQ(device.Lines().at(0), "34918 header len=10 -> timed out before a whole header");
}

TEST(DevsimEventLoopTest, TwoHundredIdleConnectionsUnderAMemoryLimitDoNotStopIt) {
  ScratchFolder folder;
  const std::string address = LoopbackAddress();
  // A thread per connection would need far more address space than this for
  // its stacks. Sanitizers reserve huge shadow maps, so they run unlimited.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const std::vector<test_support::ChildLimit> limits;
#else
  // The limit is in bytes: 400000 KiB, or 409600000. At the usual 8 MiB of stack, 200 threads
  // would reserve 1600 MiB, about four times as much.
  const std::vector<test_support::ChildLimit> limits = {{RLIMIT_AS, 400000ull * 1024}};
#endif
  testing::DevsimProcess devsim(limits,
                                {"--listen", address, "--root", folder.Make("root").string(),
                                 "--version", "crowded"},
                                folder.Path("devsim.log"));
  ASSERT_TRUE(devsim.WaitForLog("listening on")) << devsim.Log();
  std::vector<int> idle;
  for (int i = 0; i < 200; ++i) {
    // Even turns go to the command port and odd ones to the file port, so each port holds 100 idle
    // connections.
    const int fd = Connect(address, i % 2 == 0 ? kCommandPort : kFilePort);
    ASSERT_GE(fd, 0) << "connection " << i;
    idle.push_back(fd);
  }
  // The crowd stays connected during the next two requests, one on each kind of service; it is
  // closed only after both were answered.
  unsigned char version[66] = {};
  EXPECT_EQ(ReadVersion(address, version), 0) << devsim.Log();
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(version)), u"crowded");
  const std::string document = "<TABRIX></TABRIX>";
  EXPECT_EQ(UploadConfiguration(address, document.data(), static_cast<int32_t>(document.size())), 0);
  // The client's 0 is checked first, then the device's own log line, which may reach the file a
  // little later.
  EXPECT_TRUE(devsim.WaitForLog("stored command/test.xml")) << devsim.Log();
  for (int fd : idle) close(fd);
  EXPECT_TRUE(devsim.Running()) << devsim.Log();
}

// moravel-devsim in a child limited to 32 descriptors; Crowd() connects
// until accepting fails for want of them.
struct DevsimAtTheOpenFilesLimit {
  // The order of the members matters: devsim's initializer uses folder and address, and the folder
  // must outlive the child that logs and stores in it.
  ScratchFolder folder;
  std::string address = LoopbackAddress();
  // The limit applies to the child alone. The test program keeps its own, or it could not open the
  // 60 sockets of the crowd.
  testing::DevsimProcess devsim{{{RLIMIT_NOFILE, 32}},
                                {"--listen", address, "--root", folder.Make("root").string(),
                                 "--idle-timeout", "60"},
                                folder.Path("devsim.log")};
  std::vector<int> crowd;

  ~DevsimAtTheOpenFilesLimit() {
    for (int fd : crowd) close(fd);
  }
  // 60 connections against 32 descriptors leave some waiting to be accepted. They don't block, so
  // a full queue cannot hold up the test. False means the message did not reach the log within
  // WaitForLog's default 5 seconds.
  bool Crowd() {
    for (int i = 0; i < 60; ++i) crowd.push_back(Connect(address, kCommandPort, false));
    return devsim.WaitForLog("failed: Too many open files");
  }
  void Disperse() {
    for (int fd : crowd) close(fd);
    // Without this the destructor would close the same numbers again, and by then they could
    // belong to other descriptors.
    crowd.clear();
  }
};

TEST(DevsimEventLoopTest, AtTheOpenFilesLimitItBacksOffAndServesAgainLater) {
  DevsimAtTheOpenFilesLimit limited;
  testing::DevsimProcess& devsim = limited.devsim;
  ASSERT_TRUE(devsim.WaitForLog("listening on")) << devsim.Log();
  ASSERT_TRUE(limited.Crowd()) << devsim.Log();
  // With a connection always waiting, an accept loop that does not back off
  // burns a whole core; this one sleeps most of the time.
  const long before = devsim.CpuTicks();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long used = devsim.CpuTicks() - before;
  const long perSecond = sysconf(_SC_CLK_TCK);
  // At the common 100 ticks per second this allows 24 ticks, just under a quarter of one core.
  EXPECT_LT(used, perSecond / 4) << "CPU ticks in one second: " << used;
  EXPECT_TRUE(devsim.Running()) << devsim.Log();
  limited.Disperse();
  unsigned char version[66] = {};
  int result = -1;
  // The device needs a moment to notice that the crowd has left and to accept again, so a failed
  // read is repeated up to 50 times with 100 ms between. The first success ends the loop.
  for (int attempt = 0; attempt < 50 && result != 0; ++attempt) {
    result = ReadVersion(limited.address, version);
    if (result != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(result, 0) << devsim.Log();
  EXPECT_TRUE(devsim.Running()) << devsim.Log();
}

// The loop keeps descriptors spare while accepting is paused: a connection
// already taken can still store its upload, though the table was full when
// the upload's header came.
TEST(DevsimEventLoopTest, AtTheOpenFilesLimitAnUploadUnderWayIsStillStored) {
  DevsimAtTheOpenFilesLimit limited;
  testing::DevsimProcess& devsim = limited.devsim;
  ASSERT_TRUE(devsim.WaitForLog("listening on")) << devsim.Log();
  // Connected before the crowd, so that it is not one of the connections left waiting once the
  // descriptors run out.
  const int uploader = Connect(limited.address, kFilePort);
  ASSERT_GE(uploader, 0);
  const std::string payload = Pattern(100000, 3);
  const std::string request = PutRequest(u"\\UserDev\\late.bin", payload.size());
  ASSERT_TRUE(SendAll(uploader, request.substr(0, 4)));  // the command word only
  ASSERT_TRUE(limited.Crowd()) << devsim.Log();
  // The path and the payload arrive only now, so the file has to be opened while the limit is
  // already reached.
  ASSERT_TRUE(SendAll(uploader, request.substr(4) + payload));
  close(uploader);
  // The file is compared only after this line, since the client's close says nothing about how far
  // the device has got.
  EXPECT_TRUE(devsim.WaitForLog("late.bin -> stored")) << devsim.Log();
  EXPECT_EQ(limited.folder.Read("root/UserDev/late.bin"), payload);
  EXPECT_TRUE(devsim.Running()) << devsim.Log();
}

}  // namespace
}  // namespace moravel::devsim
