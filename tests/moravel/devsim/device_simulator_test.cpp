/*
 * Runs the simulated device inside the test process on a loopback address and drives it with the
 * client functions of the link code. The checks look at both ends: the code or prompt the client
 * gets, and the state, log lines and files the device is left with. Where a test reads what the
 * device kept, it first waits for the expected number of requests, because a client call can
 * return before the device has finished with it. The path cases call the mapping directly without
 * a connection, and the last case runs the built program as a child and stops it with a signal.
 */
#include "moravel/devsim/device_simulator.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#endif

#include <chrono>
#include <mutex>
#include <cstring>
#include <thread>

#include "moravel/link/command_messages.h"
#include "moravel/link/file_transfer.h"
#include "moravel/link/tcp_link.h"
#include "tests/moravel/link/test_support.h"
#include "tests/support/loopback.h"
#ifndef _WIN32
#include "tests/support/child_program.h"
#endif

namespace moravel::devsim {
namespace {

namespace fs = std::filesystem;
using moravel::testing::PatternBytes;
using moravel::testing::ReadFile;
using moravel::testing::RecordingPrompter;
using moravel::testing::RecordingSink;
using test_support::ScratchFolder;
using moravel::testing::U16;
using moravel::testing::WriteFile;
using Texts = std::vector<std::u16string>;

// A started simulator with its own address, root folder and collected log. The constructor
// overwrites address, root and log in the options it is given, so a test sets only the other
// fields, and sets them before construction.
class Device {
 public:
  explicit Device(DeviceSimulatorOptions options = {}) {
    options.listenAddress = address;
    options.root = root.Root();
    // The callback captures this and takes the lock that Lines() takes, since a line can be logged
    // while the test is reading.
    options.log = [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex);
      lines.push_back(line);
    };
    device = std::make_unique<DeviceSimulator>(options);
    std::string error;
    EXPECT_TRUE(device->Start(&error)) << error;
    // GetFile, PutFile and RestartHost take no address, so this call is what points them to this
    // device. Widening character by character works because the address is plain ASCII.
    SetCurrentDeviceAddress(std::u16string(address.begin(), address.end()));
  }
  // Gives a copy made under the lock, so the caller can index it while more lines arrive.
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex);
    return lines;
  }
  std::string address = test_support::LoopbackAddress();
  ScratchFolder root;
  std::mutex mutex;
  std::vector<std::string> lines;
  // Declared last so that it is destroyed first: the log callback uses the mutex and the lines,
  // which must outlive the simulator.
  std::unique_ptr<DeviceSimulator> device;
};

TEST(MapDevicePathTest, PathsThatLeaveTheRootAreRefused) {
  ScratchFolder root;
  struct Row {
    std::u16string path;
    // Handed to the mapping as a separate flag: the row with \ok.xml is refused for it although
    // its text holds no NUL.
    bool innerZero;
    const char* why;  // nullptr: accepted
  };
  // One leading backslash counts from the root, while two, or a forward slash, make the path
  // absolute. \UserDev\..\..\secret goes down one level and up two, ending one above the root. The
  // last row gives its length, 4, because without it the string would end at the NUL and be just
  // \a.
  std::vector<Row> rows = {
      {u"\\UserDev\\test.xml", false, nullptr},
      {u"\\FlashDev\\root\\DevType.ini", false, nullptr},
      {u"UserDev/./logo.png", false, nullptr},
      {u"\\..\\secret", false, "path leaves the root"},
      {u"\\UserDev\\..\\..\\secret", false, "path leaves the root"},
      {u"C:\\Windows\\x", false, "drive or stream prefix"},
      {u"\\test.xml:stream", false, "drive or stream prefix"},
      {u"/etc/passwd", false, "absolute path"},
      {u"\\\\server\\share\\x", false, "absolute path"},
      {u"", false, "empty path"},
      {u"\\\\", false, "absolute path"},
      {u"\\.\\", false, "no file name"},
      {u"\\ok.xml", true, "NUL in path"},
      {std::u16string(u"\\a\0b", 4), false, "NUL in path"},
  };
  // Making a symbolic link takes a privilege on Windows that a user lacks.
#ifndef _WIN32
  ScratchFolder outside;
  // The path through this link has no dot-dot part, so the text alone looks harmless; it is
  // refused only if the link is followed to where it points.
  fs::create_directory_symlink(outside.Root(), root.Root() / "link");
  rows.push_back({u"\\link\\escape.txt", false, "path leaves the root"});
#endif
  for (const Row& row : rows) {
    fs::path mapped;
    std::string why;
    const bool accepted = MapDevicePath(root.Root(), row.path, row.innerZero, &mapped, &why);
    const std::string name(row.path.begin(), row.path.end());
    if (row.why == nullptr) {
      EXPECT_TRUE(accepted) << name << ": " << why;
      // rfind with start 0 can match only at the front, so this says that the mapped path begins
      // with the root.
      EXPECT_EQ(mapped.string().rfind(root.Root().string(), 0), 0u) << name;
    } else {
      EXPECT_FALSE(accepted) << name;
      EXPECT_EQ(why, row.why) << name;
    }
  }
  fs::path mapped;
  std::string why;
  ASSERT_TRUE(MapDevicePath(root.Root(), u"\\UserDev\\test.xml", false, &mapped, &why));
  EXPECT_EQ(mapped, root.Root() / "UserDev" / "test.xml");
}

TEST(DeviceSimulatorTest, TransfersOutsideTheRootAreRefusedOnTheWire) {
  Device device;
  // The secret lies beside the root and its name begins with the root's name: for a root abc it is
  // abc-secret. A bare comparison of text prefixes would take it as inside.
  WriteFile(device.root.Root().parent_path() / (device.root.Root().filename().string() + "-secret"),
            PatternBytes(10));
  ScratchFolder local;
  RecordingSink sink;
  RecordingPrompter prompter;
  const std::u16string escape = u"\\..\\" + U16(device.root.Root().filename()) + u"-secret";
  GetFile(sink, escape, U16(local.Root() / "stolen"), prompter);
  ScratchFolder source;
  WriteFile(source.Root() / "evil", PatternBytes(100));
  PutFile(U16(source.Root() / "evil"), u"\\..\\planted", sink, prompter);
  ASSERT_TRUE(device.device->WaitForRequests(2, 5000));
  // GetFile ran first, so the front prompt is its failure, not one from PutFile.
  EXPECT_EQ(prompter.Texts().front(), u"接收失败!");
  EXPECT_FALSE(fs::exists(local.Root() / "stolen"));
  EXPECT_FALSE(fs::exists(device.root.Root().parent_path() / "planted"));
  const auto lines = device.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("refused: path leaves the root"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("refused: path leaves the root"), std::string::npos) << lines[1];
  fs::remove(device.root.Root().parent_path() / (device.root.Root().filename().string() + "-secret"));
}

TEST(DeviceSimulatorTest, CommandsChangeTheDeviceAndAreLoggedOneLineEach) {
  DeviceSimulatorOptions options;
  options.version = u"V3.1";
  // The client hands back the reply code of the device, so SetSpeakerMode gives 2 below, yet the
  // mode asked for, 1, is still stored.
  options.speakerReply = 2;
  Device device(options);
  EXPECT_EQ(SetDeviceNumber(device.address, u"1010101101"), 0);
  EXPECT_EQ(SendControlCommand(device.address, kCmdReset), 0);
  EXPECT_EQ(SetSpeakerMode(device.address, 1), 2);
  EXPECT_EQ(SetRingDuration(device.address, 7), 0);
  // Zeroed so that the text read from it as UTF-16 ends in a NUL.
  unsigned char version[66] = {};
  EXPECT_EQ(ReadVersion(device.address, version), 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(version)), u"V3.1");
  const std::string document = "<TABRIX></TABRIX>";
  EXPECT_EQ(UploadConfiguration(device.address, document.data(), static_cast<int32_t>(document.size())),
            0);
  RecordingPrompter prompter;
  RestartHost(prompter);
  // Seven requests: number, reset, speaker, ring, version, upload and host restart. The log must
  // then hold exactly one line for each.
  ASSERT_TRUE(device.device->WaitForRequests(7, 5000));
  const DeviceState state = device.device->State();
  EXPECT_EQ(state.deviceNumber, u"1010101101");
  EXPECT_EQ(state.resets, 1);
  EXPECT_EQ(state.speakerMode, 1);
  EXPECT_EQ(state.ringSeconds, 7);
  EXPECT_EQ(state.hostRestarts, 1);
  EXPECT_EQ(device.Lines().size(), 7u);
  const auto stored = ReadFile(device.root.Root() / std::string(kConfigurationFile));
  EXPECT_EQ(std::string(stored.begin(), stored.end()), document);
}

TEST(DeviceSimulatorTest, ImageWithAWrongDigestIsNotInstalled) {
  Device device;
  CTcpLink link(1000);
  ASSERT_EQ(link.Connect(platform::ParseIpv4Address(device.address.c_str()), kCommandPort), 1);
  // 24 bytes of header, 4 for the image length and 66 for the digest field. Only 64 of those 66
  // are filled with text; the last two stay zero.
  std::vector<unsigned char> request(24 + 4 + 66);
  EncodeRequestHeader({kCmdUpgradeImage, 0, 0}, request.data());
  EncodeFixed32(request.data() + 24, 0x379000);
  std::fill(request.begin() + 28, request.begin() + 28 + 64, 'a');  // not the digest
  // As long as the length field says, so the digest is what is wrong with this request.
  const auto image = PatternBytes(0x379000);
  request.insert(request.end(), image.begin(), image.end());
  ASSERT_EQ(link.SendAll(static_cast<int32_t>(request.size()), request.data()),
            static_cast<int>(request.size()));
  // The reply is never read; the verdict is taken from the device's log instead.
  link.Close();
  ASSERT_TRUE(device.device->WaitForRequests(1, 5000));
  EXPECT_NE(device.Lines()[0].find("refused: digest mismatch"), std::string::npos)
      << device.Lines()[0];
  EXPECT_FALSE(fs::exists(device.root.Root() / std::string(kImageFile)));
}

// Plain function pointers, so the lambdas in the table cannot capture; what they need comes in as
// an argument.
struct FaultCase {
  const char* name;
  void (*set)(DeviceSimulatorOptions&);
  int (*call)(const char* address);
  int expected;
};

// GoogleTest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, FaultGivesTheClientItsFailureCode) {
  DeviceSimulatorOptions options;
  GetParam().set(options);
  Device device(options);
  EXPECT_EQ(GetParam().call(device.address.c_str()), GetParam().expected);
}

// Each way of failing has its own code: -1 for a refused connection, -3 for one closed before the
// reply, -4 for a reply cut short and -5 for a ring reply with the wrong text. The names become
// part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Knobs, FaultTest,
    ::testing::Values(
        FaultCase{"RefusedCommandPort",
                  [](DeviceSimulatorOptions& o) { o.refusePort = 34918; },
                  [](const char* a) { return SetSpeakerMode(a, 0); }, -1},
        FaultCase{"NeverAnswer", [](DeviceSimulatorOptions& o) { o.neverAnswer = true; },
                  [](const char* a) {
                    unsigned char v[66];
                    return ReadVersion(a, v);
                  },
                  kReplyTimedOut},  // silent past the wait: late, not a broken reply
        FaultCase{"CloseBeforeReply",
                  [](DeviceSimulatorOptions& o) { o.closeBeforeReply = true; },
                  [](const char* a) { return SetSpeakerMode(a, 1); }, -3},
        FaultCase{"ShortReply", [](DeviceSimulatorOptions& o) { o.shortReply = true; },
                  [](const char* a) { return SetRingDuration(a, 3); }, -4},
        FaultCase{"RingFail", [](DeviceSimulatorOptions& o) { o.ringReply = "FAIL"; },
                  [](const char* a) { return SetRingDuration(a, 3); }, -5}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(DeviceSimulatorTest, ServesAnotherClientWhileOneConnectionHangs) {
  Device device;
  CTcpLink idle(1000);  // connected, never sends a byte
  ASSERT_EQ(idle.Connect(platform::ParseIpv4Address(device.address.c_str()), kFilePort), 1);
  unsigned char version[66];
  EXPECT_EQ(ReadVersion(device.address, version), 0);
  // Stop does not wait for the idle client to go away.
  const auto start = std::chrono::steady_clock::now();
  // Called while idle is still connected, which is the case being timed.
  device.device->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// The program is stopped with SIGTERM, which Windows does not have.
#ifndef _WIN32
TEST(DevsimProgramTest, RunsUntilSigtermAndExitsCleanly) {
  ScratchFolder root;
  ScratchFolder logs;
  const std::string logPath = (logs.Root() / "out.txt").string();
  const std::string address = test_support::LoopbackAddress();
  test_support::ChildOptions options;
  options.argv = {MORAVEL_DEVSIM_PROGRAM, "--listen", address, "--root", root.Root().string(), "--version",
                  "rehearsal"};
  options.outputPath = logPath;
  options.errorPath = logs.Root() / "err.txt";
  test_support::ChildProgram devsim(std::move(options));
  ASSERT_TRUE(devsim.Started());
  unsigned char version[66] = {};
  int result = -1;
  // A started child need not be listening yet, so failed reads are tried again, up to 50 times
  // with 50 ms between them.
  for (int attempt = 0; attempt < 50 && result != 0; ++attempt) {
    result = ReadVersion(address, version);
    if (result != 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(version)), u"rehearsal");
  devsim.Signal(SIGTERM);
  const test_support::ChildRun& run = devsim.Wait();
  // Exit code 0 means the program handled SIGTERM and returned by itself; the default action would
  // have ended it by signal, with no normal exit.
  EXPECT_EQ(run.exitCode, 0) << "signal " << run.signal;
  const auto out = ReadFile(logPath);
  const std::string text(out.begin(), out.end());
  EXPECT_NE(text.find("0xA100A read-version"), std::string::npos) << text;
  EXPECT_NE(text.find("stopped (SIGTERM)"), std::string::npos) << text;
}
#endif

}  // namespace
}  // namespace moravel::devsim
