// Every workflow against the stand-in device on loopback: what the technician
// sees and what the device receives. Each test has its own address.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "moravel/app/workflows/messages.h"
#include "moravel/link/utf8_text.h"
#include "moravel/app/workflows/workflows.h"
#include "moravel/link/command_messages.h"
#include "moravel/link/image_upgrade.h"
#include "tests/moravel/device_process.h"
#include "tests/moravel/app/workflows/recording_dialog.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_folder.h"

namespace moravel {
namespace {

using Messages = std::vector<std::u16string>;
namespace fs = std::filesystem;
using namespace std::string_literals;

std::u16string M(std::u16string_view text) { return std::u16string(text); }

class WorkflowDeviceTest : public ::testing::Test {
 protected:
  WorkflowDeviceTest() : workflows(dialog) {
    workflows.SetProgramFolder(FromUtf8(scratch.Make("program").string()) + u"/");
    workflows.SetPause([](std::chrono::milliseconds) {});
  }

  // Starts the device on `address` with its files under <scratch>/device.
  void StartDevice(const std::string& address, std::vector<std::string> options = {}) {
    device = std::make_unique<test::DeviceProcess>(address, scratch.Root() / "device", options);
    ASSERT_TRUE(device->Ready()) << device->Log();
    dialog.ip = FromUtf8(address);
  }

  void UseWorkingFolder() { workflows.SetWorkingFolder(FromUtf8(scratch.Make("work").string())); }

  // Takes what was shown so far, so each step of a test checks only its own.
  Messages Shown() { return std::exchange(dialog.messages, {}); }

  test_support::ScratchFolder scratch{test_support::ScratchFolder::Enter::kYes};
  test::RecordingDialog dialog;
  Workflows workflows;
  std::unique_ptr<test::DeviceProcess> device;
};

TEST_F(WorkflowDeviceTest, ExtensionCommandsReachTheDeviceWithTheirValues) {
  StartDevice("127.0.6.1");

  dialog.deviceNumber = u"1abcdefghi";  // only the first character is checked
  workflows.OnSetDeviceNumber();
  EXPECT_EQ(Shown(), Messages{M(msg::kSetOk)});
  EXPECT_TRUE(device->WaitForLog("set-device-number len=56 -> ok number=1abcdefghi"));

  workflows.OnResetExtension();
  EXPECT_EQ(Shown(), Messages{M(msg::kResetOk)});
  EXPECT_TRUE(device->WaitForLog("0xA1002 reset len=24 -> ok")) << device->Log();

  workflows.OnRestartExtension();
  EXPECT_EQ(Shown(), Messages{M(msg::kRestartOk)});
  EXPECT_TRUE(device->WaitForLog("0xA1007 restart len=24 -> ok")) << device->Log();

  workflows.OnSetSpeakerMode(0);
  workflows.OnSetSpeakerMode(1);
  EXPECT_EQ(Shown(), (Messages{M(msg::kSetOk), M(msg::kSetOk)}));
  EXPECT_TRUE(device->WaitForLog("speaker-mode len=24 mode=0"));
  EXPECT_TRUE(device->WaitForLog("speaker-mode len=24 mode=1"));

  // Empty and 0 both go out as 0; 9 is the largest value sent.
  for (const auto& [text, seconds] :
       {std::pair{u"", "seconds=0"}, std::pair{u"0", "seconds=0"}, std::pair{u"9", "seconds=9"}}) {
    dialog.ringDuration = text;
    workflows.OnSetRingDuration();
    EXPECT_EQ(Shown(), Messages{M(msg::kRingOk)}) << ToUtf8(text);
  }
  EXPECT_TRUE(device->WaitForLog("seconds=0", 2));
  EXPECT_TRUE(device->WaitForLog("seconds=9"));

  workflows.OnReadVersion();
  EXPECT_EQ(Shown(), Messages{});
  EXPECT_EQ(dialog.version, u"devsim 1.0");
  EXPECT_EQ(device->Log().find("seconds=10"), std::string::npos);
}

TEST_F(WorkflowDeviceTest, ResetAnsweredNoSendsNothing) {
  StartDevice("127.0.6.2");
  dialog.answerYes = false;
  workflows.OnResetExtension();
  workflows.OnRestartExtension();  // a later request marks where the log stands
  ASSERT_TRUE(device->WaitForLog("restart len=24 -> ok"));
  EXPECT_EQ(device->Log().find("reset"), std::string::npos);
  EXPECT_EQ(Shown(), Messages{M(msg::kRestartOk)});
}

TEST_F(WorkflowDeviceTest, SpeakerReplyOfZeroShowsNothingAndFullVersionIsShown) {
  const std::string version32 = "V1.2.18-Bate6-0123456789abcdefgh";  // 32 characters
  StartDevice("127.0.6.3", {"--speaker-reply", "0", "--ring-reply", "FAIL", "--version", version32});
  workflows.OnSetSpeakerMode(1);
  EXPECT_EQ(Shown(), Messages{});
  workflows.OnSetRingDuration();
  EXPECT_EQ(Shown(), Messages{M(msg::kRingFailed)});
  workflows.OnReadVersion();
  EXPECT_EQ(dialog.version, FromUtf8(version32));
}

TEST_F(WorkflowDeviceTest, MissingRepliesTurnIntoTheirMessages) {
  StartDevice("127.0.6.4", {"--close-before-reply"});
  dialog.version = u"V1.0";
  workflows.OnReadVersion();
  EXPECT_EQ(Shown(), Messages{M(msg::kVersionUnsupported)});
  EXPECT_EQ(dialog.version, u"V1.0") << "a failed read keeps the version box";
  workflows.OnSetSpeakerMode(0);
  EXPECT_EQ(Shown(), Messages{M(msg::kReceiveError)});
  workflows.OnSetRingDuration();
  EXPECT_EQ(Shown(), Messages{M(msg::kRingFailed)});
  // The package's reply never comes: the upgrade is reported as failed.
  scratch.Write("update.rar", "package");
  workflows.OnUpgradeExtensionPackage();
  EXPECT_EQ(Shown(), Messages{M(msg::kUpgradeFailed)});
}

TEST_F(WorkflowDeviceTest, ExtensionUploadSendsTheDocumentFromTheProgramFolder) {
  StartDevice("127.0.6.5");
  const std::string document = "\xff\xfe<\0T\0A\0B\0R\0I\0X\0/\0>\0"s;
  scratch.Write("program/test.xml", document);
  workflows.OnUploadExtensionConfig();
  EXPECT_EQ(Shown(), Messages{M(msg::kExtensionConfigOk)});
  ASSERT_TRUE(device->WaitForLog("stored command/test.xml"));
  EXPECT_EQ(device->ReadFile("command/test.xml"), document);

  // An empty document goes out as a length of 0, and that is a success too.
  UseWorkingFolder();
  scratch.Write("work/test.xml", "");
  workflows.OnUploadExtensionConfig();
  EXPECT_EQ(Shown(), Messages{M(msg::kExtensionConfigOk)});
  EXPECT_TRUE(device->WaitForLog("document=0")) << device->Log();
}

TEST_F(WorkflowDeviceTest, HostUploadIsReadBackIntoTestFromDev) {
  StartDevice("127.0.6.6");
  // The pauses give the host time to store the upload before it is read back.
  workflows.SetPause([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); });
  UseWorkingFolder();
  scratch.Write("work/test.xml", "<TABRIX>v1.1.1</TABRIX>");
  const WorkflowOutcome outcome = workflows.OnUploadHostConfigUserDev();
  EXPECT_EQ(Shown(), (Messages{M(msg::kLinkSendOk), M(msg::kLinkDownloadOk), M(msg::kHostConfigOk)}));
  EXPECT_TRUE(outcome.Ok());
  ASSERT_TRUE(device->WaitForLog("-> stored")) << device->Log();
  EXPECT_EQ(device->ReadFile("UserDev/test.xml"), "<TABRIX>v1.1.1</TABRIX>");
  EXPECT_EQ(scratch.Read("work/test_from_dev.xml"), "<TABRIX>v1.1.1</TABRIX>");

  // Release 1.0.17: its own location, and no closing message of its own.
  scratch.Write("work/test.xml", "<TABRIX>1.0.17</TABRIX>");
  workflows.OnUploadHostConfigFlashDev();
  EXPECT_EQ(Shown(), (Messages{M(msg::kLinkSendOk), M(msg::kLinkDownloadOk)}));
  ASSERT_TRUE(device->WaitForLog("-> stored", 2)) << device->Log();
  EXPECT_EQ(device->ReadFile("FlashDev/root/test.xml"), "<TABRIX>1.0.17</TABRIX>");
  EXPECT_EQ(scratch.Read("work/test_from_dev.xml"), "<TABRIX>1.0.17</TABRIX>");
}

TEST_F(WorkflowDeviceTest, HostDownloadStoresTestFromDevInTheWorkingFolder) {
  StartDevice("127.0.6.7");
  scratch.Write("device/UserDev/test.xml", "<TABRIX>on the host</TABRIX>");
  UseWorkingFolder();
  workflows.OnDownloadHostConfig();
  EXPECT_EQ(Shown(), Messages{M(msg::kLinkDownloadOk)});
  EXPECT_EQ(scratch.Read("work/test_from_dev.xml"), "<TABRIX>on the host</TABRIX>");
  EXPECT_FALSE(fs::exists(scratch.Root() / "work/test.xml")) << "local test.xml is never written";
}

// The link's numbers become the progress texts, one per packet of a download
// and per new percentage of an upload; the figure stands while the outcome
// is shown and goes after it.
TEST_F(WorkflowDeviceTest, TransferProgressShowsEachFigureAndGoesAfterTheMessage) {
  StartDevice(test_support::LoopbackAddress());
  UseWorkingFolder();
  scratch.Write("device/UserDev/test.xml", std::string(2500, 'x'));
  workflows.OnDownloadHostConfig();
  EXPECT_EQ(dialog.events, (Messages{u"progress File len:1024", u"progress File len:2048",
                                     u"progress File len:2500", u"message 下载成功!",
                                     u"progress "}));

  // 1785 bytes and the 264-byte net_header: packets end at 1024, 2048, 2049.
  dialog.events.clear();
  dialog.pickedPng = FromUtf8(scratch.Write("logo.png", std::string(1785, 'p')).string());
  workflows.OnReplaceLogo110x48();
  EXPECT_EQ(dialog.events, (Messages{u"progress Process:49%", u"progress Process:99%",
                                     u"progress Process:100%", u"message 发送成功!",
                                     u"progress "}));

  // A failure before the file_header leaves the figure alone.
  dialog.events.clear();
  workflows.SetReadBackFolder(FromUtf8((scratch.Root() / "no such folder").string()));
  workflows.OnDownloadHostConfig();
  EXPECT_EQ(dialog.events, Messages{u"message 无法创建该文件!"});
}

TEST_F(WorkflowDeviceTest, FirmwareReachesTheDeviceByItsThreeRoads) {
  StartDevice("127.0.6.8");
  // The one size the device installs: its digest block is filled.
  const std::string image(kDigestedImageLength, 'i');
  scratch.Write("program/Image.dd", image);
  scratch.Write("update.rar", std::string(300000, 'p'));  // current directory: rule B

  workflows.OnUpgradeImage();
  EXPECT_EQ(Shown(), Messages{M(msg::kImageStarted)});
  ASSERT_TRUE(device->WaitForLog("stored command/Image.dd")) << device->Log();
  EXPECT_TRUE(device->ReadFile("command/Image.dd") == image);

  workflows.OnUpgradeExtensionPackage();
  EXPECT_EQ(Shown(), Messages{M(msg::kPackageStarted)});
  ASSERT_TRUE(device->WaitForLog("stored command/update.rar")) << device->Log();
  EXPECT_EQ(device->ReadFile("command/update.rar"), std::string(300000, 'p'));
  ASSERT_FALSE(dialog.progress.empty());
  EXPECT_EQ(dialog.progress.back(), u"Process:100%");

  dialog.progress.clear();
  workflows.OnUpgradeHostPackage();
  EXPECT_EQ(Shown(), (Messages{M(msg::kLinkSendOk), M(msg::kHostPackageOk)}));
  ASSERT_TRUE(device->WaitForLog("update.rar -> stored")) << device->Log();
  EXPECT_EQ(device->ReadFile("UserDev/update.rar"), std::string(300000, 'p'));
  // Progress only ever increases.
  int last = -1;
  for (const std::u16string& text : dialog.progress) {
    if (text.empty()) continue;
    const int percent = std::stoi(ToUtf8(text.substr(8)));
    EXPECT_GE(percent, last);
    last = percent;
  }
}

TEST_F(WorkflowDeviceTest, HostPackageWithoutFileIsOnlyPutFilesOpenFailure) {
  StartDevice("127.0.6.9");
  scratch.Write("program/update.rar", "not looked at: rule B falls back to the current directory");
  workflows.OnUpgradeHostPackage();
  EXPECT_EQ(Shown(), Messages{u"打开update.rar失败\n"});
  workflows.OnRestartExtension();  // marks where the log stands
  ASSERT_TRUE(device->WaitForLog("restart len=24"));
  EXPECT_EQ(device->Log().find("\n8765 "), std::string::npos) << "no connection for a missing file";
}

TEST_F(WorkflowDeviceTest, HostFilesAndRestart) {
  StartDevice("127.0.6.10");
  dialog.pickedPng = FromUtf8(scratch.Write("any name.bin", "not a png at all").string());
  workflows.OnReplaceLogo110x48();
  workflows.OnReplaceLogo110x90();
  EXPECT_EQ(Shown(), (Messages{M(msg::kLinkSendOk), M(msg::kLinkSendOk)}));
  ASSERT_TRUE(device->WaitForLog("-> stored", 2)) << device->Log();
  EXPECT_EQ(device->ReadFile("FlashDev/root/image/logo.png"), "not a png at all");
  EXPECT_EQ(device->ReadFile("FlashDev/root/image/logo_zandu2.png"), "not a png at all");

  workflows.OnSetHandsetType(HandsetType::kWithHandset);
  EXPECT_EQ(Shown(), Messages{M(msg::kLinkSendOk)});
  ASSERT_TRUE(device->WaitForLog("-> stored", 3));
  EXPECT_EQ(device->ReadFile("FlashDev/root/DevType.ini"), "type:handleset");
  workflows.OnSetHandsetType(HandsetType::kWithoutHandset);
  ASSERT_TRUE(device->WaitForLog("-> stored", 4));
  EXPECT_EQ(device->ReadFile("FlashDev/root/DevType.ini"), "type:microphone");
  EXPECT_EQ(scratch.Read("DevType.ini"), "type:microphone");

  workflows.OnRestartHost();
  EXPECT_EQ(Shown(), (Messages{M(msg::kLinkSendOk), M(msg::kLinkRestartHostOk)}));
  EXPECT_TRUE(device->WaitForLog("5005 restart len=8 -> restarting")) << device->Log();
}

// 取消 during a transfer says what the device was left with: the whole file
// (a package the device has taken and is answering for) or part of it (the
// device stopped reading). Before, the package roads said "软件升级失败!" and
// the file-service roads nothing at all.
struct CancelCase {
  const char* name;
  WorkflowOutcome (Workflows::*press)();
  std::vector<std::string> deviceOptions;
  std::string file;      // under the scratch folder
  size_t size;
  std::string waitFor;   // the device's log line after which 取消 is pressed
  std::u16string_view shown;
};

class WorkflowCancelTest : public ::testing::TestWithParam<CancelCase> {};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

TEST_P(WorkflowCancelTest, CancelSaysWhatTheDeviceWasLeftWith) {
  const CancelCase& c = GetParam();
  test_support::ScratchFolder scratch{test_support::ScratchFolder::Enter::kYes};
  const std::string address = test_support::LoopbackAddress();
  test::DeviceProcess device(address, scratch.Root() / "device", c.deviceOptions);
  ASSERT_TRUE(device.Ready()) << device.Log();
  test::RecordingDialog dialog;
  dialog.ip = FromUtf8(address);
  Workflows workflows(dialog);
  workflows.SetProgramFolder(FromUtf8(scratch.Make("program").string()) + u"/");
  workflows.SetPause([](std::chrono::milliseconds) {});
  // Sparse: more than the socket buffers take, so a device that stops
  // reading holds the transfer.
  scratch.Write(c.file, "");
  fs::resize_file(scratch.Path(c.file), c.size);
  CancelToken cancel;
  workflows.SetCancelToken(&cancel);
  WorkflowOutcome outcome;
  std::thread press([&] { outcome = (workflows.*c.press)(); });
  const bool reached = device.WaitForLog(c.waitFor);
  cancel.Cancel();
  press.join();
  ASSERT_TRUE(reached) << device.Log();
  EXPECT_EQ(dialog.messages, Messages{M(c.shown)});
  EXPECT_EQ(outcome.kind, OutcomeKind::kCancelled);
  EXPECT_EQ(outcome.messages, (std::vector<ShownMessage>{{M(c.shown), MessageKind::kCancelState}}));
  EXPECT_EQ(outcome.wholeFileBeforeCancel, c.shown == msg::kCancelledWholeFile);
}

const std::vector<std::string> kStopsReading = {"--never-answer"};

INSTANTIATE_TEST_SUITE_P(
    Roads, WorkflowCancelTest,
    ::testing::Values(
        CancelCase{"PackageTakenAnswerAwaited", &Workflows::OnUpgradeExtensionPackage,
                   {"--upgrade-restart", "30", "--reply-delay", "2500"}, "update.rar", 300000,
                   "restarting after the upgrade", msg::kCancelledWholeFile},
        CancelCase{"PackageCutOff", &Workflows::OnUpgradeExtensionPackage, kStopsReading,
                   "update.rar", 32 << 20, "never answered", msg::kCancelledPartFile},
        CancelCase{"ImageCutOff", &Workflows::OnUpgradeImage, kStopsReading, "program/Image.dd",
                   32 << 20, "never answered", msg::kCancelledPartFile},
        CancelCase{"HostPackageCutOff", &Workflows::OnUpgradeHostPackage, kStopsReading,
                   "update.rar", 32 << 20, "never answered", msg::kCancelledPartFile},
        CancelCase{"ExtensionDocumentCutOff", &Workflows::OnUploadExtensionConfig, kStopsReading,
                   "program/test.xml", 32 << 20, "never answered", msg::kCancelledPartFile}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace moravel
