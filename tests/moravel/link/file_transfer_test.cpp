/*
 * Moves files and packages over loopback sockets and checks both ends: the return code, the
 * progress texts, the messages shown and the bytes that arrive. The peer is either a simulated
 * device serving a scratch folder or a scripted socket that reads, stalls, replies or closes on
 * cue. PutFile and GetFile take no address, so a test has to set the current device address before
 * calling them, which constructing a Device does too. The package and configuration calls are
 * given their address directly and use the command port. Failure tests rely on addresses where
 * nothing listens, so those must stay unused elsewhere.
 */
#include "moravel/link/file_transfer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/platform/file_open.h"
#include "moravel/devsim/device_simulator.h"
#include "moravel/link/command_messages.h"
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

// A stand-in device at its own address with its root in a scratch folder.
class Device {
 public:
  // Starts the simulator and makes it the current device. EXPECT is used because the ASSERT macros
  // return from the function, which a constructor does not allow, so a failed start is recorded
  // and the test goes on.
  explicit Device(const char* address, devsim::DeviceSimulatorOptions options = {}) {
    options.listenAddress = address;
    options.root = root.Root();
    options.log = [](const std::string&) {};
    device = std::make_unique<devsim::DeviceSimulator>(options);
    std::string error;
    EXPECT_TRUE(device->Start(&error)) << error;
    // Widens the address character by character, which is enough because it is plain ASCII.
    SetCurrentDeviceAddress(std::u16string(address, address + std::strlen(address)));
  }
  // Has to be declared before the simulator: members are destroyed in reverse order, so the folder
  // outlives the server that works in it.
  ScratchFolder root;
  std::unique_ptr<devsim::DeviceSimulator> device;
};

// One upload size with the texts it must produce. The 264 header bytes count towards the
// percentage: 1784 + 264 = 2048, so the first 1024 bytes are exactly 50%, while 1785 gives 1024 of
// 2049, cut down to 49%.
struct UploadCase {
  size_t size;
  const char* address;
  Texts progress;  // the packets show in the progress steps
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// UploadCase; without it a failing case would be printed as raw bytes.
void PrintTo(const UploadCase& c, std::ostream* os) { *os << c.size << " bytes"; }

class PutFilePacketsTest : public ::testing::TestWithParam<UploadCase> {};

TEST_P(PutFilePacketsTest, UploadArrivesWholeInPacketsOfAtMost1024Bytes) {
  const UploadCase& c = GetParam();
  Device device(c.address);
  ScratchFolder local;
  const Bytes content = PatternBytes(c.size);
  WriteFile(local.Root() / "test.xml", content);
  RecordingSink sink;
  RecordingPrompter prompter;
  EXPECT_EQ(PutFile(U16(local.Root() / "test.xml"), u"\\UserDev\\test.xml", sink, prompter), 0);
  // The last expected text is empty: a successful upload clears the progress display after 100%.
  EXPECT_EQ(sink.texts, c.progress);
  EXPECT_EQ(prompter.Texts(), Texts{u"发送成功!"});
  // PutFile can return while the device is still storing the last bytes, so the file is compared
  // only after the request has been handled.
  ASSERT_TRUE(device.device->WaitForRequests(1, 5000));
  EXPECT_EQ(ReadFile(device.root.Root() / "UserDev" / "test.xml"), content);
}

// 500 bytes: one packet of 764; 1784: 1024 + 1024; 1785: 1024 + 1024 + 1.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PutFilePacketsTest,
    ::testing::Values(UploadCase{500, "127.0.4.40", {u"Process:100%", u""}},
                      UploadCase{1784, "127.0.4.41", {u"Process:50%", u"Process:100%", u""}},
                      UploadCase{1785, "127.0.4.42",
                                 {u"Process:49%", u"Process:99%", u"Process:100%", u""}}),
    [](const ::testing::TestParamInfo<UploadCase>& info) {
      // Becomes part of the test name, where only letters, digits and underscores are allowed and
      // each name must be unique, so two cases may not share a size.
      return "Bytes" + std::to_string(info.param.size);
    });

TEST(NetHeaderTest, PathIsCutAfter128UnitsAndAnEmptyPathIsAllZero) {
  ScratchFolder local;
  WriteFile(local.Root() / "a.bin", PatternBytes(10));
  RecordingSink sink;
  RecordingPrompter prompter;
  std::u16string longPath(200, u'x');
  // Index 127 is the last unit that fits and index 128 the first that is cut; the distinct letters
  // show an error of one in either direction.
  longPath[127] = u'y';
  longPath[128] = u'z';
  {
    ScriptedPeer peer("127.0.4.50", kFilePort, PeerScript{});
    SetCurrentDeviceAddress(u"127.0.4.50");
    EXPECT_EQ(PutFile(U16(local.Root() / "a.bin"), longPath, sink, prompter), 0);
    const Bytes sent = peer.Finish();
    // The header is 4 bytes of type, 128 UTF-16 units of path (256 bytes) and 4 bytes of length,
    // 264 in all, followed by the 10 content bytes.
    ASSERT_EQ(sent.size(), 264u + 10u);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 4), (Bytes{0x89, 0x13, 0, 0}));
    // Unit 127 starts at 4 + 2 * 127 = 258, low byte first, so its high byte is at 259 and the
    // length field begins at 260.
    EXPECT_EQ(sent[4 + 2 * 127], 'y');
    EXPECT_EQ(sent[4 + 2 * 127 + 1], 0);
    EXPECT_EQ(Bytes(sent.begin() + 260, sent.begin() + 264), (Bytes{10, 0, 0, 0}))
        << "no 129th unit: the length field follows the path at once";
    EXPECT_EQ(Bytes(sent.begin() + 264, sent.end()), PatternBytes(10));
  }
  {
    ScriptedPeer peer("127.0.4.51", kFilePort, PeerScript{});
    SetCurrentDeviceAddress(u"127.0.4.51");
    EXPECT_EQ(PutFile(U16(local.Root() / "a.bin"), u"", sink, prompter), 0);
    const Bytes sent = peer.Finish();
    ASSERT_EQ(sent.size(), 274u);
    EXPECT_EQ(Bytes(sent.begin() + 4, sent.begin() + 260), Bytes(256, 0));
  }
}

TEST(GetFileTest, DownloadOf2500BytesReportsEachPacket) {
  Device device("127.0.4.52");
  const Bytes content = PatternBytes(2500);
  WriteFile(device.root.Root() / "UserDev" / "test.xml", content);
  ScratchFolder local;
  RecordingSink sink;
  RecordingPrompter prompter;
  GetFile(sink, u"\\UserDev\\test.xml", U16(local.Root() / "test_from_dev.xml"), prompter);
  // The figures are running totals, not packet sizes: two full packets of 1024 and a last one of
  // 452 make 2500. The empty text clears the display at the end.
  EXPECT_EQ(sink.texts, (Texts{u"File len:1024", u"File len:2048", u"File len:2500", u""}));
  EXPECT_EQ(prompter.Texts(), Texts{u"下载成功!"});
  EXPECT_EQ(prompter.shown[0].title, u"Moravel");
  EXPECT_EQ(ReadFile(local.Root() / "test_from_dev.xml"), content);
  EXPECT_FALSE(fs::exists(local.Root() / "test_from_dev.xml.part"));
}

TEST(GetFileTest, DiagnosticLinesGoToTheDefaultSinkNotToStandardOutput) {
  Device device("127.0.4.67");
  WriteFile(device.root.Root() / "UserDev" / "test.xml", PatternBytes(2500));
  ScratchFolder local;
  RecordingSink sink;
  RecordingPrompter prompter;
  testing::RecordingDiagnostics diagnostics;
  // Sends the default diagnostics to the recorder while it is in scope. It has to be in place
  // before GetFile runs, or the lines would miss the recorder.
  testing::DefaultDiagnosticsScope scope(diagnostics);
  ::testing::internal::CaptureStdout();
  GetFile(sink, u"\\UserDev\\test.xml", U16(local.Root() / "test_from_dev.xml"), prompter);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  const std::vector<std::string> lines = diagnostics.Texts();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "start recv file.total len:2500\n");
  // rfind with position 0 matches only at the start, so this is a prefix check. The speed itself
  // varies from run to run, which is why only the text around it is compared.
  EXPECT_EQ(lines[1].rfind("\nget file ok. 速度 ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[1].substr(lines[1].size() - 4), "B/s\n") << lines[1];
}

TEST(GetFileTest, EmptyDownloadCreatesAnEmptyFile) {
  Device device("127.0.4.53");
  WriteFile(device.root.Root() / "empty.ini", {});
  ScratchFolder local;
  RecordingSink sink;
  RecordingPrompter prompter;
  GetFile(sink, u"\\empty.ini", U16(local.Root() / "empty.ini"), prompter);
  // No content means no packet and so no length line; just the final clearing text remains.
  EXPECT_EQ(sink.texts, Texts{u""});
  EXPECT_EQ(prompter.Texts(), Texts{u"下载成功!"});
  ASSERT_TRUE(fs::exists(local.Root() / "empty.ini"));
  EXPECT_EQ(fs::file_size(local.Root() / "empty.ini"), 0u);
}

TEST(GetFileTest, InterruptedDownloadKeepsTheEarlierFileAndSaysSo) {
  devsim::DeviceSimulatorOptions options;
  // 1500 bytes are enough for one whole packet of 1024 but not for a second, so exactly one length
  // line is expected before the failure.
  options.closeDownloadAfter = 1500;
  Device device("127.0.4.54", options);
  WriteFile(device.root.Root() / "UserDev" / "test.xml", PatternBytes(4000));
  ScratchFolder local;
  // Another seed and size than the download, so that even a partly overwritten file would be
  // noticed.
  const Bytes earlier = PatternBytes(321, 99);
  WriteFile(local.Root() / "test_from_dev.xml", earlier);
  RecordingSink sink;
  RecordingPrompter prompter;
  GetFile(sink, u"\\UserDev\\test.xml", U16(local.Root() / "test_from_dev.xml"), prompter);
  EXPECT_EQ(prompter.Texts(), Texts{u"接收失败!"});
  EXPECT_EQ(sink.texts, (Texts{u"File len:1024", u""}));
  EXPECT_EQ(ReadFile(local.Root() / "test_from_dev.xml"), earlier);
  // Counts the folder's entries; one means that only the earlier file is there, whatever name a
  // temporary file might have had.
  EXPECT_EQ(std::distance(fs::directory_iterator(local.Root()), fs::directory_iterator()), 1)
      << "no temporary file left behind";
}

TEST(GetFileTest, FailuresBeforeTheContentShowTheirMessage) {
  ScratchFolder local;
  RecordingSink sink;
  RecordingPrompter prompter;
  SetCurrentDeviceAddress(u"127.0.4.55");
  GetFile(sink, u"\\x", U16(local.Root() / "x"), prompter);  // nobody there
  {
    Device device("127.0.4.56");  // the file is missing: the device closes
    GetFile(sink, u"\\missing.xml", U16(local.Root() / "x"), prompter);
    // Asks for the same absent device file as the call before, yet the message is about the local
    // file: failing to create it is reported ahead of the device's closing.
    GetFile(sink, u"\\missing.xml", U16(local.Root() / "no-such-folder" / "x"), prompter);
  }
  EXPECT_EQ(prompter.Texts(), (Texts{u"连接终端失败!", u"接收失败!", u"无法创建该文件!"}));
  EXPECT_TRUE(sink.texts.empty()) << "a failure before the file_header leaves the text alone";
  EXPECT_FALSE(fs::exists(local.Root() / "x"));
}

// A device announcing a negative length sent a broken reply, not an empty file.
TEST(GetFileTest, NegativeLengthIsABrokenReplyAndKeepsTheEarlierFile) {
  const std::string address = test_support::LoopbackAddress();
  ScratchFolder local;
  const Bytes earlier = PatternBytes(321, 99);
  WriteFile(local.Root() / "test_from_dev.xml", earlier);
  // The reply is a bare file header with length -5 and no content, so the length alone has to
  // cause the failure.
  Bytes reply(kFileHeaderSize);
  EncodeFileHeader(-5, reply.data());
  ScriptedPeer peer(address.c_str(), kFilePort, PeerScript{kNetHeaderSize, reply, true});
  SetCurrentDeviceAddress(std::u16string(address.begin(), address.end()));
  RecordingSink sink;
  RecordingPrompter prompter;
  GetFile(sink, u"\\UserDev\\test.xml", U16(local.Root() / "test_from_dev.xml"), prompter);
  EXPECT_EQ(prompter.Texts(), Texts{u"接收失败!"});
  EXPECT_EQ(ReadFile(local.Root() / "test_from_dev.xml"), earlier);
  EXPECT_EQ(std::distance(fs::directory_iterator(local.Root()), fs::directory_iterator()), 1);
}

// A link planted where a fixed temporary name used to be is never followed.
// Making a symbolic link takes a privilege on Windows that a user lacks.
#ifndef _WIN32
TEST(GetFileTest, LinkAtTheOldTemporaryNameIsNotWrittenThrough) {
  const std::string address = test_support::LoopbackAddress();
  Device device(address.c_str());
  WriteFile(device.root.Root() / "UserDev" / "test.xml", PatternBytes(3000));
  ScratchFolder local;
  ScratchFolder elsewhere;
  const Bytes victim = PatternBytes(50, 3);
  WriteFile(elsewhere.Root() / "victim", victim);
  // If the download were written through this link, the victim's 50 bytes in the other folder
  // would change; the checks below also require that the link itself survives.
  fs::create_symlink(elsewhere.Root() / "victim", local.Root() / "test_from_dev.xml.part");
  RecordingSink sink;
  RecordingPrompter prompter;
  GetFile(sink, u"\\UserDev\\test.xml", U16(local.Root() / "test_from_dev.xml"), prompter);
  EXPECT_EQ(prompter.Texts(), Texts{u"下载成功!"});
  EXPECT_EQ(ReadFile(local.Root() / "test_from_dev.xml"), PatternBytes(3000));
  EXPECT_EQ(ReadFile(elsewhere.Root() / "victim"), victim);
  EXPECT_TRUE(fs::is_symlink(local.Root() / "test_from_dev.xml.part"));
}
#endif

TEST(PutFileTest, FailuresBeforeTheFirstPacketReturnTheirCodes) {
  ScratchFolder local;
  RecordingSink sink;
  RecordingPrompter prompter;
  SetCurrentDeviceAddress(u"127.0.4.57");
  const std::u16string missing = U16(local.Root() / "missing.rar");
  // Nobody listens at this address either, so getting the open error rather than the connection
  // error shows that the local file is opened first.
  EXPECT_EQ(PutFile(missing, u"\\UserDev\\update.rar", sink, prompter), kPutFileCannotOpen);
  WriteFile(local.Root() / "update.rar", PatternBytes(10));
  EXPECT_EQ(PutFile(U16(local.Root() / "update.rar"), u"\\UserDev\\update.rar", sink, prompter),
            kPutFileNoConnection);
  EXPECT_EQ(prompter.Texts(), (Texts{u"打开" + missing + u"失败\n", u"连接终端失败!"}));
}

TEST(PutFileTest, PeerThatGoesAwayMidFileIsNotTakenForSuccess) {
  ScratchFolder local;
  // 8 MiB, so that sending is still under way when the peer closes. A small file could fit into
  // the socket buffers whole, and its sends would succeed although nobody read them.
  WriteFile(local.Root() / "update.rar", PatternBytes(8 << 20));
  // Reads the net_header only, then closes: the next sends fail.
  ScriptedPeer peer("127.0.4.58", kFilePort, PeerScript{264, {}, true});
  SetCurrentDeviceAddress(u"127.0.4.58");
  RecordingSink sink;
  RecordingPrompter prompter;
  EXPECT_EQ(PutFile(U16(local.Root() / "update.rar"), u"\\UserDev\\update.rar", sink, prompter),
            kPutFileStoppedEarly);
  EXPECT_EQ(prompter.Texts(), Texts{u"发送失败!"});
  ASSERT_FALSE(sink.texts.empty());
  EXPECT_NE(sink.texts.back(), u"") << "an interrupted upload keeps its last progress";
}

TEST(PutFileTest, StalledDeviceGetsEveryByteExactlyOnceAfterTheTimeOuts) {
  ScratchFolder local;
  const Bytes content = PatternBytes(24 << 20);
  WriteFile(local.Root() / "update.rar", content);
  // Stalls for three 500 ms waits once the socket buffers are full.
  PeerScript script{1, {}, false};
  // 1600 ms is just over three waits of 500 ms. After a wait that ran out with part of a packet
  // gone, the sender must go on from the first unsent byte; starting the packet again would
  // duplicate data.
  script.stallMs = 1600;
  ScriptedPeer peer("127.0.4.65", kFilePort, script);
  SetCurrentDeviceAddress(u"127.0.4.65");
  RecordingSink sink;
  RecordingPrompter prompter;
  EXPECT_EQ(PutFile(U16(local.Root() / "update.rar"), u"\\UserDev\\update.rar", sink, prompter),
            kPutFileOk);
  EXPECT_EQ(prompter.Texts(), Texts{u"发送成功!"});
  const Bytes sent = peer.Finish();
  // The length check rules out lost or repeated bytes and must come first, since std::equal takes
  // its range from the content and would read past a shorter result.
  ASSERT_EQ(sent.size(), 264 + content.size());
  EXPECT_TRUE(std::equal(content.begin(), content.end(), sent.begin() + 264));
}

TEST(PutFileTest, DeviceThatNeverReadsOnEndsTheTransferAfterTenTimeOuts) {
  ScratchFolder local;
  WriteFile(local.Root() / "update.rar", PatternBytes(24 << 20));
  PeerScript script{1, {}, false};
  // A minute is far longer than the sender's series of 500 ms waits, so the peer cannot start
  // reading again and let the transfer succeed.
  script.stallMs = 60000;  // until the transfer has given up
  ScriptedPeer peer("127.0.4.66", kFilePort, script);
  SetCurrentDeviceAddress(u"127.0.4.66");
  RecordingSink sink;
  RecordingPrompter prompter;
  EXPECT_EQ(PutFile(U16(local.Root() / "update.rar"), u"\\UserDev\\update.rar", sink, prompter),
            kPutFileStoppedEarly);
  EXPECT_EQ(prompter.Texts(), Texts{u"发送失败!"});
}

TEST(UpgradePackageTest, ThreeChunksReport49And99And100) {
  Device device("127.0.4.59");
  // The chunk is 0x24000 = 147456 bytes and the package 294922, so the steps are 49.99% and
  // 99.99%, both cut down, and the 10 bytes left over bring 100%.
  const Bytes package = PatternBytes(0x24000 * 2 + 10);
  RecordingSink sink;
  EXPECT_EQ(UpgradePackage("127.0.4.59", package.data(), static_cast<uint32_t>(package.size()), sink),
            0);
  // Unlike PutFile, this leaves 100% standing and adds no empty text.
  EXPECT_EQ(sink.texts, (Texts{u"Process:49%", u"Process:99%", u"Process:100%"}));
  ASSERT_TRUE(device.device->WaitForRequests(1, 5000));
  EXPECT_EQ(ReadFile(device.root.Root() / std::string(devsim::kPackageFile)), package);
}

TEST(UpgradePackageTest, RefusalOrMissingReplyGivesMinusTwo) {
  RecordingSink sink;
  const Bytes package = PatternBytes(100);
  {
    // The peer reads 24 header bytes and 100 package bytes, then answers with four zero bytes,
    // which count as a refusal.
    ScriptedPeer peer("127.0.4.60", kCommandPort, PeerScript{124, {0, 0, 0, 0}, true});
    EXPECT_EQ(UpgradePackage("127.0.4.60", package.data(), 100, sink), -2);
    const Bytes sent = peer.Finish();
    ASSERT_EQ(sent.size(), 124u);
    // The package length sits inside the request header at offset 16, low byte first.
    EXPECT_EQ(Bytes(sent.begin() + 16, sent.begin() + 20), (Bytes{100, 0, 0, 0}));
  }
  {
    ScriptedPeer peer("127.0.4.61", kCommandPort, PeerScript{124, {}, true});
    EXPECT_EQ(UpgradePackage("127.0.4.61", package.data(), 100, sink), -2);
  }
  // No listener here: a failed connection gives -1, apart from the -2 of a refused or unanswered
  // package.
  EXPECT_EQ(UpgradePackage("127.0.4.62", package.data(), 100, sink), -1);
}

TEST(UploadConfigurationTest, EmptyDocumentSendsHeaderAndZeroLength) {
  ScriptedPeer peer("127.0.4.63", kCommandPort, PeerScript{});
  EXPECT_EQ(UploadConfiguration("127.0.4.63", "", 0), 0);
  // 24 bytes of request header and a 4-byte length that stays zero. The peer sends no answer, so
  // the 0 returned above does not depend on one.
  Bytes expected(28, 0);
  EncodeRequestHeader({kCmdUploadConfiguration, 0, 0}, expected.data());
  EXPECT_EQ(peer.Finish(), expected);
  EXPECT_EQ(UploadConfiguration("127.0.4.64", "", 0), -1);
}

TEST(ReadWholeFileTest, ContentIsFollowedByAZeroByteAndEmptyGivesZero) {
  ScratchFolder local;
  WriteFile(local.Root() / "update.rar", PatternBytes(3000));
  WriteFile(local.Root() / "empty.rar", {});
  unsigned char* buffer = nullptr;
  ASSERT_EQ(ReadWholeFile(common::OpenFile(local.Root() / "update.rar", "rb"), &buffer), 3000u);
  EXPECT_EQ(Bytes(buffer, buffer + 3000), PatternBytes(3000));
  // The byte after the content belongs to the buffer too, so at least 3001 bytes must be
  // allocated. The caller owns the buffer and releases it with std::free.
  EXPECT_EQ(buffer[3000], 0);
  std::free(buffer);
  // Reset so that the check below proves the second call allocated a buffer even for an empty
  // file.
  buffer = nullptr;
  EXPECT_EQ(ReadWholeFile(common::OpenFile(local.Root() / "empty.rar", "rb"), &buffer), 0u);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer[0], 0);
  std::free(buffer);
}

}  // namespace
}  // namespace moravel
