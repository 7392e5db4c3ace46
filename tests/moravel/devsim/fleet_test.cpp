// Many stand-in devices in one DeviceSimulator: each address its own device
// with its own folder, number, version and faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "moravel/devsim/device_simulator.h"
#include "moravel/link/command_messages.h"
#include "moravel/link/file_transfer.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_folder.h"

namespace moravel::devsim {
namespace {

using Clock = std::chrono::steady_clock;
using test_support::LoopbackAddresses;
using test_support::ScratchFolder;

// The comma goes in front of every address but the first, which gives the list form that
// listenAddress and faulty take.
std::string Join(const std::vector<std::string>& addresses) {
  std::string text;
  for (const std::string& address : addresses) text += (text.empty() ? "" : ",") + address;
  return text;
}

// The code of ReadVersion goes to *result and the text is returned. The 66 bytes hold 32 UTF-16
// units and a final zero; they start zeroed, so a reply that never came reads as empty text.
std::u16string Version(const std::string& address, int* result) {
  unsigned char reply[66] = {};
  *result = ReadVersion(address, reply);
  return reinterpret_cast<const char16_t*>(reply);
}

// Starts one DeviceSimulator for count loopback addresses. The addresses are known only once the
// constructor runs, so a test whose options depend on them passes a Tune function.
struct Fleet {
  using Tune = std::function<void(DeviceSimulatorOptions&, const std::vector<std::string>&)>;
  Fleet(int count, DeviceSimulatorOptions options = {}, const Tune& tune = nullptr)
      : addresses(LoopbackAddresses(count)) {
    options.listenAddress = Join(addresses);
    // tune sees the addresses and may change even listenAddress, but a root or log it sets is
    // overwritten just below.
    if (tune) tune(options, addresses);
    options.root = root.Root();
    options.log = [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex);
      lines.push_back(line);
    };
    device = std::make_unique<DeviceSimulator>(options);
    std::string error;
    // Kept in a field because ASSERT cannot be used in a constructor; each test asserts on started
    // before it goes on.
    started = device->Start(&error);
    EXPECT_TRUE(started) << error;
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex);
    return lines;
  }
  std::vector<std::string> addresses;
  ScratchFolder root;
  std::mutex mutex;
  std::vector<std::string> lines;
  // Destroyed before the lines and mutex that its log callback uses, because it is declared after
  // them.
  std::unique_ptr<DeviceSimulator> device;
  bool started = false;
};

TEST(DevsimFleetTest, EachAddressIsADeviceOfItsOwn) {
  DeviceSimulatorOptions options;
  // %i stands for the place of the device in the list, counted from 1, so the fifth address
  // answers V1.5.
  options.version = u"V1.%i";
  Fleet fleet(50, options);
  ASSERT_TRUE(fleet.started);
  ASSERT_EQ(fleet.device->DeviceCount(), 50u);
  for (std::size_t i = 0; i < fleet.addresses.size(); ++i) {
    int result = 0;
    // i counts from 0 and %i from 1. The digits are plain ASCII, so copying them one by one into a
    // u16string is enough.
    const std::string index = std::to_string(i + 1);
    EXPECT_EQ(Version(fleet.addresses[i], &result), u"V1." + std::u16string(index.begin(), index.end()));
    EXPECT_EQ(result, 0) << fleet.addresses[i];
  }
  // A number and a document reach only their own device.
  EXPECT_EQ(SetDeviceNumber(fleet.addresses[2], u"1010101103"), 0);
  const std::string document = "<TABRIX>7</TABRIX>";
  EXPECT_EQ(UploadConfiguration(fleet.addresses[7], document.data(),
                                static_cast<int32_t>(document.size())),
            0);
  // 52 requests: 50 version reads, one device number and one document.
  ASSERT_TRUE(fleet.device->WaitForRequests(52, 5000));
  // State counts from 0 like addresses, so State(2) is the device that was given the number, and
  // State(3) is a neighbour that must still have none.
  EXPECT_EQ(fleet.device->State(2).deviceNumber, u"1010101103");
  EXPECT_EQ(fleet.device->State(3).deviceNumber, u"");
  // With several devices each keeps its files in a folder named after its address.
  EXPECT_EQ(fleet.root.Read(fleet.addresses[7] + "/command/test.xml"), document);
  EXPECT_FALSE(fleet.root.Exists(fleet.addresses[6] + "/command/test.xml"));
  // All 50 folders are there, though only one device received a file, and nothing else lies beside
  // them.
  EXPECT_EQ(fleet.root.List().size(), 50u);
  // Log lines say which device answered.
  for (const std::string& line : fleet.Lines()) {
    // The part before the first space must be one of the served addresses, or the line could not
    // be traced to its device.
    const std::string address = line.substr(0, line.find(' '));
    EXPECT_NE(std::find(fleet.addresses.begin(), fleet.addresses.end(), address),
              fleet.addresses.end())
        << line;
  }
}

TEST(DevsimFleetTest, FaultsReachOnlyTheFaultyDevices) {
  DeviceSimulatorOptions options;
  options.closeBeforeReply = true;
  options.speakerReply = 1;
  Fleet fleet(6, options, [](DeviceSimulatorOptions& o, const std::vector<std::string>& a) {
    // Names the second and third address. This has to happen in the tune function, since the
    // caller has no addresses before the fleet exists.
    o.faulty = a[1] + "," + a[2];
  });
  ASSERT_TRUE(fleet.started);
  for (std::size_t i = 0; i < fleet.addresses.size(); ++i) {
    const bool faulty = i == 1 || i == 2;
    // A faulty device hangs up before it replies, which the client reports as -3. The others send
    // speakerReply, and the client passes that 1 on.
    EXPECT_EQ(SetSpeakerMode(fleet.addresses[i], 1), faulty ? -3 : 1) << fleet.addresses[i];
  }
}

TEST(DevsimFleetTest, ListsThatCannotBeServedAreRefusedAtStart) {
  const std::vector<std::string> addresses = LoopbackAddresses(3);
  ScratchFolder root;
  struct Row {
    std::string listen;
    std::string faulty;
    std::u16string version;
    const char* error;  // a part of the message
  };
  // One row per reason: an address listed twice, a faulty one that is not in the list, text that
  // is no address behind a good one, and a version that is too long once filled in. The last has
  // 31 digits ahead of %a, so anything over one character in its place passes 32.
  const Row rows[] = {
      {addresses[0] + "," + addresses[1] + "," + addresses[0], "", u"x", "twice"},
      {addresses[0] + "," + addresses[1], addresses[2], u"x", "which is not served"},
      {addresses[0] + ",not-an-address", "", u"x", "not-an-address"},
      {addresses[0] + "," + addresses[1], "", u"0123456789012345678901234567890%a",
       "longer than 32 characters"},
  };
  for (const Row& row : rows) {
    // Each row gets fresh options and a fresh simulator, so no refusal can come from the row
    // before.
    DeviceSimulatorOptions options;
    options.listenAddress = row.listen;
    options.faulty = row.faulty;
    options.version = row.version;
    options.root = root.Root();
    DeviceSimulator device(options);
    std::string error;
    EXPECT_FALSE(device.Start(&error)) << row.listen;
    EXPECT_NE(error.find(row.error), std::string::npos) << error;
  }
}

TEST(DevsimFleetTest, AfterAPackageADeviceIsAwayForTheRestartThenAnswersTheNewVersion) {
  DeviceSimulatorOptions options;
  options.version = u"V1.%i";
  options.upgradeRestartMs = 600;
  options.upgradedVersion = u"V2.%i";
  Fleet fleet(2, options);
  ASSERT_TRUE(fleet.started);
  // UpgradePackage wants somewhere to report its progress; this test ignores it.
  struct NoProgress : ProgressSink {
    void ReportProgress(const TransferProgress&) override {}
    void ClearProgress() override {}
  } progress;
  const std::string package(5000, 'p');
  ASSERT_EQ(UpgradePackage(fleet.addresses[1], package.data(),
                           static_cast<uint32_t>(package.size()), progress),
            0);
  // Taken when the upload has returned, by which time the device may already be restarting. The
  // measured absence can thus fall a little short of 600 ms, and the check below asks for 550.
  const auto upgraded = Clock::now();
  int result = 0;
  Version(fleet.addresses[1], &result);
  EXPECT_EQ(result, -1) << Join(fleet.Lines());  // refused while it restarts
  EXPECT_EQ(Version(fleet.addresses[0], &result), u"V1.1");  // the other one stays
  std::u16string after;
  do {
    // Asks every 50 ms until the device answers or 10 seconds have passed; after keeps the last
    // text read, so it belongs to the last result.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    after = Version(fleet.addresses[1], &result);
  } while (result != 0 && Clock::now() - upgraded < std::chrono::seconds(10));
  const auto away = Clock::now() - upgraded;
  EXPECT_EQ(result, 0);
  // The second device in the list, so %i gives 2 in the new version as well.
  EXPECT_EQ(after, u"V2.2");
  EXPECT_GE(away, std::chrono::milliseconds(550));
  EXPECT_EQ(fleet.device->State(1).upgradeRestarts, 1);
  EXPECT_EQ(fleet.device->State(0).upgradeRestarts, 0);
  EXPECT_EQ(fleet.root.Read(fleet.addresses[1] + "/command/update.rar"), package);
}

TEST(DevsimFleetTest, ASlowDeviceAnswersLateAndPastTheClientsPatience) {
  DeviceSimulatorOptions options;
  options.version = u"slow";
  // Below the client's wait of 500 ms, so the answer is late but still counts; the second fleet's
  // 800 ms lies above it.
  options.replyDelayMs = 250;
  Fleet slow(1, options);
  ASSERT_TRUE(slow.started);
  const auto start = Clock::now();
  int result = 0;
  EXPECT_EQ(Version(slow.addresses[0], &result), u"slow");
  EXPECT_EQ(result, 0);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
  // ReadVersion waits 500 ms for the reply: later is a late answer.
  options.replyDelayMs = 800;
  Fleet slower(1, options);
  ASSERT_TRUE(slower.started);
  Version(slower.addresses[0], &result);
  EXPECT_EQ(result, kReplyTimedOut);
}

}  // namespace
}  // namespace moravel::devsim
