// Exchanges in parallel and cancelled from another thread: each exchange
// names its device, sinks and cancel token, and nothing else is shared.
// Meant to run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "moravel/devsim/device_simulator.h"
#include "moravel/link/command_messages.h"
#include "moravel/link/exchange_context.h"
#include "moravel/link/file_source.h"
#include "moravel/link/file_transfer.h"
#include "moravel/link/image_upgrade.h"
#include "tests/moravel/link/test_support.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_folder.h"

namespace moravel {
namespace {

namespace fs = std::filesystem;
using testing::PatternBytes;
using testing::PeerScript;
using testing::ReadFile;
using testing::RecordingDiagnostics;
using testing::RecordingSink;
using testing::ScriptedPeer;
using testing::WriteFile;
using Bytes = std::vector<unsigned char>;
using Texts = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// A stand-in device with its root in a scratch folder.
struct Device {
  explicit Device(const std::string& address, devsim::DeviceSimulatorOptions options = {}) {
    options.listenAddress = address;
    options.root = root.Root();
    options.log = [](const std::string&) {};
    sim = std::make_unique<devsim::DeviceSimulator>(options);
    std::string error;
    EXPECT_TRUE(sim->Start(&error)) << error;
  }
  test_support::ScratchFolder root;
  std::unique_ptr<devsim::DeviceSimulator> sim;
};

ExchangeContext Context(const std::string& address, ProgressSink* progress,
                        DiagnosticSink* diagnostics, const CancelToken* cancel = nullptr) {
  ExchangeContext context = ContextFor(address);
  context.progress = progress;
  context.diagnostics = diagnostics;
  context.cancel = cancel;
  return context;
}

// Two devices hold different files of one name; two downloads into one local
// name at once must each leave a whole file of one device, never a mix.
// Windows may refuse a rename over a name that another rename is replacing
// at that moment (the download then fails with its message, the file whole),
// so both cannot be required to succeed there.
#ifndef _WIN32
TEST(ParallelExchangeTest, SameNameDownloadsFromTwoDevicesNeverMix) {
  const std::vector<std::string> addresses = test_support::LoopbackAddresses(2);
  std::vector<std::unique_ptr<Device>> devices;
  std::vector<Bytes> contents;
  for (int i = 0; i < 2; ++i) {
    devices.push_back(std::make_unique<Device>(addresses[i]));
    contents.push_back(PatternBytes(3 << 20, 11 + i));
    WriteFile(devices[i]->root.Path("UserDev/test.xml"), contents[i]);
  }
  test_support::ScratchFolder local;
  const fs::path target = local.Path("test_from_dev.xml");
  for (int round = 0; round < 4; ++round) {
    GetFileResult results[2];
    RecordingDiagnostics diagnostics;
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
      threads.emplace_back([&, i] {
        results[i] = GetFile(Context(addresses[i], nullptr, &diagnostics), u"\\UserDev\\test.xml",
                             target.u16string());
      });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < 2; ++i) EXPECT_EQ(results[i], kGetFileOk);
    const Bytes got = ReadFile(target);
    EXPECT_TRUE(got == contents[0] || got == contents[1]) << "round " << round << ": a mix";
    EXPECT_EQ(local.List(), std::vector<std::string>{"test_from_dev.xml"});
  }
}
#endif

// Many jobs over a few devices, each job its own context: uploads from one
// shared in-memory file, downloads back, versions and numbers.
TEST(ParallelExchangeTest, ManyExchangesAtOnceEachReachTheirOwnDevice) {
  // Under ThreadSanitizer everything runs several times slower while the
  // device link still waits only 500 ms per reply: fewer jobs at once there,
  // still enough for the sanitizer to see them overlap.
#ifdef __SANITIZE_THREAD__
  constexpr int kDevices = 3;
  constexpr int kJobs = 6;
#else
  constexpr int kDevices = 6;
  constexpr int kJobs = 24;
#endif
  const std::vector<std::string> addresses = test_support::LoopbackAddresses(kDevices);
  std::vector<std::unique_ptr<Device>> devices;
  for (const std::string& address : addresses) devices.push_back(std::make_unique<Device>(address));
  // Each device answers once before the crowd comes: a first answer under a
  // sanitizer on a loaded machine can take longer than the 500 ms the link
  // waits, which is not what this test is about.
  for (const std::string& address : addresses) {
    unsigned char version[kVersionReplySize];
    for (int attempt = 0; attempt < 10 && ReadVersion(address, version) != 0; ++attempt) {
    }
  }
  const SharedFileBytes shared = std::make_shared<const Bytes>(PatternBytes(100000, 5));
  test_support::ScratchFolder local;
  std::mutex failuresMutex;
  std::vector<std::string> failures;
  auto fail = [&](int job, const std::string& what, int code) {
    std::lock_guard<std::mutex> lock(failuresMutex);
    failures.push_back("job " + std::to_string(job) + ": " + what + " " + std::to_string(code));
  };
  std::vector<std::thread> jobs;
  for (int job = 0; job < kJobs; ++job) {
    jobs.emplace_back([&, job] {
      const std::string& address = addresses[job % kDevices];
      RecordingSink progress;
      RecordingDiagnostics diagnostics;
      const ExchangeContext context = Context(address, &progress, &diagnostics);
      const std::u16string remote = u"\\UserDev\\job" + fs::path(std::to_string(job)).u16string();
      SharedBufferSource source(shared, "shared");
      if (const int rc = PutFile(context, source, remote); rc != kPutFileOk) {
        fail(job, "PutFile", rc);
      }
      // The device stores an upload after the connection ends.
      const fs::path stored = devices[job % kDevices]->root.Path("UserDev/job" + std::to_string(job));
      for (int i = 0; i < 500 && ReadFile(stored) != *shared; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      const fs::path back = local.Path("back" + std::to_string(job));
      if (const int rc = GetFile(context, remote, back.u16string()); rc != kGetFileOk) {
        fail(job, "GetFile", rc);
      }
      if (ReadFile(back) != *shared) fail(job, "downloaded bytes differ", 0);
      unsigned char version[kVersionReplySize];
      if (const int rc = ReadVersion(context, version); rc != 0) fail(job, "ReadVersion", rc);
      if (const int rc = SetDeviceNumber(context, u"1000000000"); rc != 0) {
        fail(job, "SetDeviceNumber", rc);
      }
    });
  }
  for (std::thread& t : jobs) t.join();
  EXPECT_EQ(failures, std::vector<std::string>{});
  for (int job = 0; job < kJobs; ++job) {
    const Device& device = *devices[job % kDevices];
    EXPECT_EQ(ReadFile(device.root.Path("UserDev/job" + std::to_string(job))), *shared) << job;
  }
}

// How an exchange is started against a peer that accepts and then stalls.
struct CancelCase {
  const char* name;
  // Runs the exchange; the code it returned.
  std::function<int(const ExchangeContext&, const fs::path& folder)> run;
  int cancelledCode;
  uint16_t port;
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class CancelTest : public ::testing::TestWithParam<CancelCase> {};

// The exchange ends soon after Cancel (the link looks every 100 ms; the
// figure is in bench/README.md, the bound here only catches a wait that
// ignores the token), closes its connection and leaves no file behind.
TEST_P(CancelTest, CancelFromAnotherThreadEndsTheExchange) {
  const CancelCase& c = GetParam();
  const std::string address = test_support::LoopbackAddress();
  // Takes one byte, then neither reads on nor answers until the test ends.
  PeerScript script{1, {}, false};
  script.stallMs = 20000;
  ScriptedPeer peer(address.c_str(), c.port, script);
  test_support::ScratchFolder local;
  const Bytes earlier = PatternBytes(100, 1);
  WriteFile(local.Path("test_from_dev.xml"), earlier);
  // More than the socket buffers take, so an upload must wait on the peer.
  WriteFile(local.Path("update.rar"), {});
  fs::resize_file(local.Path("update.rar"), 32 << 20);
  CancelToken cancel;
  RecordingSink progress;
  RecordingDiagnostics diagnostics;
  ExchangeContext context = Context(address, &progress, &diagnostics, &cancel);
  TransferRecord record;
  context.record = &record;
  std::atomic<Clock::rep> cancelledAt{0};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancelledAt = Clock::now().time_since_epoch().count();
    cancel.Cancel();
  });
  const int result = c.run(context, local.Root());
  const Clock::time_point ended = Clock::now();
  canceller.join();
  peer.Finish();
  EXPECT_EQ(result, c.cancelledCode);
  EXPECT_FALSE(record.whole) << "a transfer cut off is recorded as delivered";
  EXPECT_LT(ended - Clock::time_point(Clock::duration(cancelledAt.load())), std::chrono::seconds(2));
  EXPECT_EQ(ReadFile(local.Path("test_from_dev.xml")), earlier);
  EXPECT_EQ(local.List(), (std::vector<std::string>{"test_from_dev.xml", "update.rar"}));
}

int RunGetFile(const ExchangeContext& context, const fs::path& folder) {
  return GetFile(context, u"\\UserDev\\test.xml", (folder / "test_from_dev.xml").u16string());
}

int RunPutFile(const ExchangeContext& context, const fs::path& folder) {
  return PutFile(context, (folder / "update.rar").u16string(), u"\\UserDev\\update.rar");
}

int RunUpgradePackage(const ExchangeContext& context, const fs::path& folder) {
  DiskFileSource package;
  if (!package.Open(folder / "update.rar")) return 1;
  return UpgradePackage(context, package);
}

int RunUpgradeImage(const ExchangeContext& context, const fs::path& folder) {
  DiskFileSource image;
  if (!image.Open(folder / "update.rar")) return 1;
  return UpgradeImage(context, image);
}

int RunReadVersion(const ExchangeContext& context, const fs::path&) {
  unsigned char version[kVersionReplySize];
  return ReadVersion(context, version);
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, CancelTest,
    ::testing::Values(CancelCase{"GetFile", RunGetFile, kGetFileCancelled, kFilePort},
                      CancelCase{"PutFile", RunPutFile, kPutFileCancelled, kFilePort},
                      CancelCase{"UpgradePackage", RunUpgradePackage, kExchangeCancelled,
                                 kCommandPort},
                      CancelCase{"UpgradeImage", RunUpgradeImage, kExchangeCancelled,
                                 kCommandPort},
                      CancelCase{"ReadVersion", RunReadVersion, kExchangeCancelled,
                                 kCommandPort}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

// The package went out whole and the device has not answered yet when the
// cancel comes: the exchange is cancelled, but the device holds the whole
// package, and the record says so.
TEST(CancelTest, PackageDeliveredBeforeTheCancelIsRecordedWhole) {
  const std::string address = test_support::LoopbackAddress();
  ScriptedPeer peer(address.c_str(), kCommandPort, PeerScript{});  // reads all, never answers
  const Bytes package = PatternBytes(300000, 2);
  CancelToken cancel;
  ExchangeContext context = Context(address, nullptr, &NullDiagnostics(), &cancel);
  TransferRecord record;
  context.record = &record;
  std::thread canceller([&] {
    // Long after the package went out on loopback, well before the 3 s answer wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    cancel.Cancel();
  });
  EXPECT_EQ(UpgradePackage(context, package.data(), static_cast<uint32_t>(package.size())),
            kExchangeCancelled);
  canceller.join();
  EXPECT_EQ(peer.Finish().size(), kRequestHeaderSize + package.size());
  EXPECT_TRUE(record.whole);
}

// A download cancelled halfway keeps the earlier file: the device sends the
// first part, then stalls; the cancel comes while the rest is awaited.
TEST(CancelTest, PartialDownloadNeverReplacesTheFile) {
  const std::string address = test_support::LoopbackAddress();
  Bytes reply(kFileHeaderSize);
  EncodeFileHeader(10000, reply.data());
  const Bytes part = PatternBytes(3000);
  reply.insert(reply.end(), part.begin(), part.end());
  PeerScript script{kNetHeaderSize, reply, false};
  script.stallMs = 10000;
  ScriptedPeer peer(address.c_str(), kFilePort, script);
  test_support::ScratchFolder local;
  const Bytes earlier = PatternBytes(100, 1);
  WriteFile(local.Path("test_from_dev.xml"), earlier);
  CancelToken cancel;
  RecordingSink progress;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel.Cancel();
  });
  ExchangeContext context = Context(address, &progress, &NullDiagnostics(), &cancel);
  TransferRecord record;
  context.record = &record;
  EXPECT_EQ(GetFile(context, u"\\UserDev\\test.xml", local.Path("test_from_dev.xml").u16string()),
            kGetFileCancelled);
  canceller.join();
  peer.Finish();
  EXPECT_EQ(progress.texts, (Texts{"R 1024/10000", "R 2048/10000"}));
  EXPECT_TRUE(record.headerArrived);
  EXPECT_EQ(ReadFile(local.Path("test_from_dev.xml")), earlier);
  EXPECT_EQ(local.List(), std::vector<std::string>{"test_from_dev.xml"});
}

// The length is taken when the file is opened; a file cut shorter afterwards
// fails the upload, named in a diagnostic line, and what went out was never
// padded.
TEST(FileSourceTest, FileThatShrinksAfterItsLengthWasSentFailsTheUpload) {
  const std::string address = test_support::LoopbackAddress();
  test_support::ScratchFolder local;
  const Bytes content = PatternBytes(2 << 20, 4);
  WriteFile(local.Path("update.rar"), content);
  DiskFileSource source;
  ASSERT_TRUE(source.Open(local.Path("update.rar")));
  fs::resize_file(local.Path("update.rar"), 600000);
  ScriptedPeer peer(address.c_str(), kFilePort, PeerScript{});
  RecordingDiagnostics diagnostics;
  EXPECT_EQ(PutFile(Context(address, nullptr, &diagnostics), source, u"\\UserDev\\update.rar"),
            kPutFileStoppedEarly);
  const Bytes sent = peer.Finish();
  ASSERT_GT(sent.size(), static_cast<size_t>(kNetHeaderSize));
  EXPECT_LE(sent.size(), kNetHeaderSize + 600000u);
  EXPECT_TRUE(std::equal(sent.begin() + kNetHeaderSize, sent.end(), content.begin()));
  bool named = false;
  for (const std::string& line : diagnostics.Texts()) {
    named = named || line.find("became shorter while being sent") != std::string::npos;
  }
  EXPECT_TRUE(named);
}

}  // namespace
}  // namespace moravel
