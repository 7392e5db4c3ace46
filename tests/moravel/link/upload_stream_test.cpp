// Uploads sent from a file on disk, block by block: the bytes on the wire are
// those of the same file sent from memory, the stand-in device stores the
// file whole (and judges an image's digest), and a file that changes on disk
// while it is sent is never counted as delivered.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "moravel/devsim/device_simulator.h"
#include "moravel/link/command_messages.h"
#include "moravel/link/file_transfer.h"
#include "moravel/link/image_upgrade.h"
#include "moravel/link/transfer_support.h"
#include "tests/moravel/link/test_support.h"
#include "tests/support/loopback.h"

namespace moravel {
namespace {

namespace fs = std::filesystem;
using testing::PatternBytes;
using testing::PeerScript;
using testing::ReadFile;
using testing::RecordingDiagnostics;
using testing::ScriptedPeer;
using testing::WriteFile;
using test_support::ScratchFolder;
using Bytes = std::vector<unsigned char>;

constexpr size_t kBlock = transfer::kTransferBlockSize;

// One sending operation of the link, as the tests drive it.
struct Operation {
  const char* name;
  uint16_t port;
  // Where the stand-in device stores what it took, under its root.
  std::string stored;
  std::function<int(const ExchangeContext&, FileSource&)> send;
  // What a scripted peer must answer after length bytes of file; empty: none.
  std::function<PeerScript(size_t length)> script;
  int changedResult;  // the code of a file that changed while it was sent
};

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations = {
      {"PutFile", kFilePort, "UserDev/update.rar",
       [](const ExchangeContext& c, FileSource& s) { return PutFile(c, s, u"\\UserDev\\update.rar"); },
       [](size_t) { return PeerScript{}; }, kPutFileStoppedEarly},
      {"UploadConfiguration", kCommandPort, std::string(devsim::kConfigurationFile),
       [](const ExchangeContext& c, FileSource& s) { return UploadConfiguration(c, s); },
       [](size_t) { return PeerScript{}; }, -2},
      {"UpgradePackage", kCommandPort, std::string(devsim::kPackageFile),
       [](const ExchangeContext& c, FileSource& s) { return UpgradePackage(c, s); },
       [](size_t length) {
         PeerScript script;
         script.readBeforeReply = static_cast<long long>(kRequestHeaderSize + length);
         script.reply = {1, 0, 0, 0};
         return script;
       },
       -2},
      {"UpgradeImage", kCommandPort, std::string(devsim::kImageFile),
       [](const ExchangeContext& c, FileSource& s) { return UpgradeImage(c, s); },
       [](size_t) { return PeerScript{}; }, -2},
  };
  return operations;
}

ExchangeContext Context(const std::string& address, TransferRecord* record,
                        DiagnosticSink* diagnostics = nullptr) {
  static RecordingDiagnostics quiet;
  ExchangeContext context = ContextFor(address);
  context.record = record;
  context.diagnostics = diagnostics != nullptr ? diagnostics : &quiet;
  return context;
}

// Every byte a scripted peer took from one run of the operation.
Bytes Wire(const Operation& op, FileSource& source, size_t length) {
  const std::string address = test_support::LoopbackAddress();
  ScriptedPeer peer(address.c_str(), op.port, op.script(length));
  TransferRecord record;
  EXPECT_EQ(op.send(Context(address, &record), source), 0) << op.name;
  EXPECT_TRUE(record.whole) << op.name;
  return peer.Finish();
}

// Empty, exactly one send block, one package chunk, and more than one block
// with a short last one; the image at the one length a device installs.
TEST(UploadFromDiskTest, WireBytesAndStoredFileAreThoseOfTheFile) {
  for (const Operation& op : Operations()) {
    const bool image = std::string(op.name) == "UpgradeImage";
    const std::vector<size_t> sizes =
        image ? std::vector<size_t>{0, kBlock, static_cast<size_t>(kDigestedImageLength)}
              : std::vector<size_t>{0, kBlock, kPackageChunkSize, 2 * kBlock + 7};
    for (size_t size : sizes) {
      SCOPED_TRACE(std::string(op.name) + " of " + std::to_string(size) + " bytes");
      ScratchFolder local;
      const Bytes content = PatternBytes(size, static_cast<unsigned>(size % 251));
      WriteFile(local.Path("file"), content);

      DiskFileSource disk;
      ASSERT_TRUE(disk.Open(local.Path("file")));
      BufferViewSource memory(content.data(), content.size(), "memory");
      const Bytes fromDisk = Wire(op, disk, size);
      EXPECT_EQ(fromDisk, Wire(op, memory, size)) << "the wire as from memory";
      EXPECT_TRUE(fromDisk.size() >= size &&
                  std::equal(content.begin(), content.end(), fromDisk.end() - size));

      // The stand-in device stores only what it judged whole (an image
      // only with the digest of what it received).
      if (image && size != static_cast<size_t>(kDigestedImageLength)) continue;
      const std::string address = test_support::LoopbackAddress();
      ScratchFolder root;
      devsim::DeviceSimulatorOptions options;
      options.listenAddress = address;
      options.root = root.Root();
      options.log = [](const std::string&) {};
      devsim::DeviceSimulator device(options);
      std::string error;
      ASSERT_TRUE(device.Start(&error)) << error;
      DiskFileSource again;
      ASSERT_TRUE(again.Open(local.Path("file")));
      EXPECT_EQ(op.send(Context(address, nullptr), again), 0);
      ASSERT_TRUE(device.WaitForRequests(1, 5000));
      ASSERT_TRUE(fs::exists(root.Root() / op.stored));
      EXPECT_EQ(ReadFile(root.Root() / op.stored), content);
    }
  }
}

// A file written to after it was opened (grown, or rewritten in place with
// the same length) fails every sending operation, says so, and is not
// recorded as delivered: a cancel would otherwise be reported as "the device
// has the whole file".
TEST(UploadFromDiskTest, FileChangedWhileSentIsNotDelivered) {
  struct Change {
    const char* name;
    std::function<void(const fs::path&)> apply;
  };
  const Change changes[] = {
      {"grown", [](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "more"; }},
      {"rewritten in place",
       [](const fs::path& p) {
         std::fstream(p, std::ios::binary | std::ios::in | std::ios::out) << "XXXX";
         // Some file systems keep times coarse: make the change visible.
         fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(2));
       }},
  };
  for (const Operation& op : Operations()) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(op.name) + ", " + change.name);
      ScratchFolder local;
      const size_t size = std::string(op.name) == "UpgradeImage" ? kDigestedImageLength : kBlock + 5;
      WriteFile(local.Path("file"), PatternBytes(size));
      DiskFileSource source;
      ASSERT_TRUE(source.Open(local.Path("file")));
      change.apply(local.Path("file"));

      const std::string address = test_support::LoopbackAddress();
      ScriptedPeer peer(address.c_str(), op.port, op.script(size));
      RecordingDiagnostics diagnostics;
      TransferRecord record;
      EXPECT_EQ(op.send(Context(address, &record, &diagnostics), source), op.changedResult);
      peer.Finish();
      EXPECT_FALSE(record.whole);
      bool said = false;
      for (const std::string& line : diagnostics.Texts()) {
        said = said || (line.find(source.Name()) != std::string::npos &&
                        line.find("changed on disk while being sent") != std::string::npos);
      }
      EXPECT_TRUE(said);
    }
  }
}

}  // namespace
}  // namespace moravel
