// The reply wait, the minimum rate and unasked bytes, against stand-in
// devices that answer late, trickle, or speak before they are asked.
#include "moravel/link/exchange_limits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "moravel/devsim/device_simulator.h"
#include "moravel/link/command_messages.h"
#include "moravel/link/file_transfer.h"
#include "moravel/link/tcp_link.h"
#include "tests/moravel/link/test_support.h"
#include "tests/support/loopback.h"

namespace moravel {
namespace {

namespace fs = std::filesystem;
using testing::PatternBytes;
using testing::PeerScript;
using testing::ReadFile;
using testing::RecordingPrompter;
using testing::RecordingSink;
using test_support::ScratchFolder;
using testing::ScriptedPeer;
using testing::U16;
using testing::WriteFile;
using Bytes = std::vector<unsigned char>;
using Texts = std::vector<std::u16string>;

// A stand-in device at a fresh loopback address.
class Device {
 public:
  explicit Device(devsim::DeviceSimulatorOptions options = {})
      : address(test_support::LoopbackAddress()) {
    options.listenAddress = address;
    options.root = root.Root();
    options.log = [](const std::string&) {};
    device = std::make_unique<devsim::DeviceSimulator>(options);
    std::string error;
    EXPECT_TRUE(device->Start(&error)) << error;
  }
  ExchangeContext Context(ExchangeLimits limits = {}) const {
    ExchangeContext context = ContextFor(address);
    context.limits = limits;
    return context;
  }
  std::string address;
  ScratchFolder root;
  std::unique_ptr<devsim::DeviceSimulator> device;
};

ExchangeLimits ReplyWait(int32_t ms) {
  ExchangeLimits limits;
  limits.replyTimeoutMs = ms;
  return limits;
}

std::u16string VersionText(const unsigned char* buffer) {
  std::u16string text;
  for (int i = 0; i + 1 < kVersionReplySize; i += 2) {
    const char16_t unit = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

TEST(ReplyWaitTest, DeviceAnsweringAfterTheWaitIsLateNotUnsupported) {
  devsim::DeviceSimulatorOptions options;
  options.replyDelayMs = 1200;
  options.version = u"V2.0 slow";
  Device device(options);
  unsigned char version[kVersionReplySize] = {};
  EXPECT_EQ(ReadVersion(device.Context(), version), kReplyTimedOut)
      << "the version's own 500 ms wait runs out";
  ASSERT_EQ(ReadVersion(device.Context(ReplyWait(5000)), version), 0);
  EXPECT_EQ(VersionText(version), u"V2.0 slow");
  EXPECT_EQ(SetSpeakerMode(device.Context(), 1), kReplyTimedOut);
  EXPECT_EQ(SetSpeakerMode(device.Context(ReplyWait(5000)), 1), 1);
  EXPECT_EQ(SetRingDuration(device.Context(), 3), kReplyTimedOut);
  EXPECT_EQ(SetRingDuration(device.Context(ReplyWait(5000)), 3), 0);
}

TEST(ReplyWaitTest, PackageAnswerComesWithinTheWaitOrIsLate) {
  devsim::DeviceSimulatorOptions options;
  options.replyDelayMs = 1200;
  Device device(options);
  const Bytes package = PatternBytes(5000);
  EXPECT_EQ(UpgradePackage(device.Context(ReplyWait(300)), package.data(), 5000), kReplyTimedOut);
  EXPECT_EQ(UpgradePackage(device.Context(ReplyWait(5000)), package.data(), 5000), 0);
}

// One byte at a time never lets a single wait run out; the reply as a whole
// must still come within the reply wait.
TEST(ReplyWaitTest, TricklingShortRepliesAreLate) {
  devsim::DeviceSimulatorOptions options;
  options.trickleMs = 200;  // 4 bytes: 600 ms; 64 bytes: 12.6 s
  Device device(options);
  unsigned char version[kVersionReplySize] = {};
  EXPECT_EQ(ReadVersion(device.Context(), version), kReplyTimedOut);
  EXPECT_EQ(SetRingDuration(device.Context(), 3), kReplyTimedOut);
  EXPECT_EQ(SetRingDuration(device.Context(ReplyWait(3000)), 3), 0);
}

TEST(ReplyWaitTest, LateFileHeaderShowsItsOwnMessage) {
  devsim::DeviceSimulatorOptions options;
  options.replyDelayMs = 1200;
  Device device(options);
  WriteFile(device.root.Root() / "UserDev" / "test.xml", PatternBytes(3000));
  ScratchFolder local;
  RecordingPrompter prompter;
  EXPECT_EQ(GetFile(device.Context(), u"\\UserDev\\test.xml", U16(local.Root() / "t.xml"), prompter),
            kGetFileReplyTimedOut);
  EXPECT_EQ(GetFile(device.Context(ReplyWait(5000)), u"\\UserDev\\test.xml",
                    U16(local.Root() / "t.xml"), prompter),
            kGetFileOk);
  EXPECT_EQ(prompter.Texts(), (Texts{u"回复超时", u"下载成功!"}));
  EXPECT_EQ(ReadFile(local.Root() / "t.xml"), PatternBytes(3000));
}

// A download that trickles ends as too slow once a window has passed
// (a window of 1 s here; 60 s in use), and the earlier file is kept.
TEST(MinimumRateTest, TricklingDownloadIsTooSlowAndKeepsTheEarlierFile) {
  devsim::DeviceSimulatorOptions options;
  options.trickleMs = 5;  // about 200 bytes a second
  Device device(options);
  WriteFile(device.root.Root() / "UserDev" / "test.xml", PatternBytes(6000));
  ScratchFolder local;
  const Bytes earlier = PatternBytes(321, 99);
  WriteFile(local.Root() / "test_from_dev.xml", earlier);
  ExchangeLimits limits = ReplyWait(10000);  // the 260-byte file_header takes 1.3 s
  limits.minRateBytesPerSecond = 1024;
  limits.rateWindowMs = 1000;
  ExchangeContext context = device.Context(limits);
  RecordingSink sink;
  context.progress = &sink;
  RecordingPrompter prompter;
  EXPECT_EQ(GetFile(context, u"\\UserDev\\test.xml", U16(local.Root() / "test_from_dev.xml"),
                    prompter),
            kGetFileTooSlow);
  EXPECT_EQ(prompter.Texts(), Texts{u"传输过慢"});
  EXPECT_EQ(ReadFile(local.Root() / "test_from_dev.xml"), earlier);
  ASSERT_FALSE(sink.texts.empty());
  EXPECT_EQ(sink.texts.back(), u"");
}

// A device that stops reading an upload: the first window takes what the
// socket buffers hold, the next one nothing, and the upload ends as too
// slow long before ten waits of the (longer) reply wait would have run out.
TEST(MinimumRateTest, UploadToADeviceThatStopsReadingIsTooSlow) {
  const std::string address = test_support::LoopbackAddress();
  ScratchFolder local;
  WriteFile(local.Root() / "update.rar", PatternBytes(24 << 20));
  PeerScript script{1, {}, false};
  script.stallMs = 60000;  // until the test finishes it
  ScriptedPeer peer(address.c_str(), kFilePort, script);
  ExchangeContext context = ContextFor(address);
  context.limits = ReplyWait(5000);
  context.limits.rateWindowMs = 1000;
  RecordingPrompter prompter;
  EXPECT_EQ(PutFile(context, U16(local.Root() / "update.rar"), u"\\UserDev\\update.rar", prompter),
            kPutFileTooSlow);
  EXPECT_EQ(prompter.Texts(), Texts{u"传输过慢"});
  peer.Finish();
}

// A transfer that keeps the rate runs window after window to its end: a
// device sending about a byte a millisecond, asked for 50 bytes a second
// over windows of half a second, delivers its 1500 bytes whole.
TEST(MinimumRateTest, TransferAboveTheRateRunsThroughManyWindows) {
  devsim::DeviceSimulatorOptions options;
  options.trickleMs = 1;
  Device device(options);
  WriteFile(device.root.Root() / "UserDev" / "test.xml", PatternBytes(1500));
  ExchangeLimits limits = ReplyWait(10000);
  limits.minRateBytesPerSecond = 50;
  limits.rateWindowMs = 500;
  ScratchFolder local;
  RecordingPrompter prompter;
  EXPECT_EQ(GetFile(device.Context(limits), u"\\UserDev\\test.xml", U16(local.Root() / "t.xml"),
                    prompter),
            kGetFileOk);
  EXPECT_EQ(prompter.Texts(), Texts{u"下载成功!"});
  EXPECT_EQ(ReadFile(local.Root() / "t.xml"), PatternBytes(1500));
}

// Bytes a device sends as soon as the connection is taken are not its
// answer: the request drops them before it goes out.
TEST(UnaskedBytesTest, BytesBeforeTheRequestAreNotTakenForTheReply) {
  const std::string address = test_support::LoopbackAddress();
  Bytes reply(kVersionReplySize, 0);
  reply[0] = 'V';
  reply[2] = '3';
  PeerScript script{kRequestHeaderSize, reply, true};
  script.greeting = Bytes(100, 'X');
  ScriptedPeer peer(address.c_str(), kCommandPort, script);
  CTcpLink link(1000);
  ASSERT_EQ(link.Connect(ParseDeviceAddress(address), kCommandPort), 1);
  // The greeting is there before anything is asked.
  ASSERT_EQ(platform::WaitReadable(link.socket(), 5000), platform::WaitStatus::kReady);
  unsigned char request[kRequestHeaderSize];
  EncodeRequestHeader({kCmdReadVersion, 0, 0}, request);
  unsigned char answer[kVersionReplySize];
  ASSERT_EQ(link.Request(request, kRequestHeaderSize, answer, kVersionReplySize),
            CTcpLink::Answer::kAnswered);
  EXPECT_EQ(Bytes(answer, answer + kVersionReplySize), reply);
  link.Close();
  EXPECT_EQ(peer.Finish(), Bytes(request, request + kRequestHeaderSize));
}

}  // namespace
}  // namespace moravel
