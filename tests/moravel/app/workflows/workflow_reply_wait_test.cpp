// The workflows against slow and trickling stand-in devices: a late answer
// is "回复超时" (not "设备不支持!" or a failed upgrade), a longer reply wait
// lets the same device through, a trickling download is "传输过慢".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "moravel/app/workflows/messages.h"
#include "moravel/app/workflows/workflows.h"
#include "moravel/link/utf8_text.h"
#include "tests/moravel/app/workflows/recording_dialog.h"
#include "tests/moravel/device_process.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_folder.h"

namespace moravel {
namespace {

using Messages = std::vector<std::u16string>;

std::u16string M(std::u16string_view text) { return std::u16string(text); }

class WorkflowReplyWaitTest : public ::testing::Test {
 protected:
  WorkflowReplyWaitTest() : workflows(dialog) {
    workflows.SetPause([](std::chrono::milliseconds) {});
    workflows.SetWorkingFolder(FromUtf8(scratch.Make("work").string()));
  }

  void StartDevice(std::vector<std::string> options) {
    const std::string address = test_support::LoopbackAddress();
    // The device keeps its files under device/ in the scratch folder, where a test can place what
    // it should serve.
    device = std::make_unique<test::DeviceProcess>(address, scratch.Root() / "device", options);
    ASSERT_TRUE(device->Ready()) << device->Log();
    dialog.ip = FromUtf8(address);
  }

  // Hands over the messages and leaves the list empty, so each check sees only what came since the
  // last one.
  Messages Shown() { return std::exchange(dialog.messages, {}); }

  test_support::ScratchFolder scratch{test_support::ScratchFolder::Enter::kYes};
  test::RecordingDialog dialog;
  Workflows workflows;
  // Declared last, so the process object is destroyed before the scratch folder it uses.
  std::unique_ptr<test::DeviceProcess> device;
};

TEST_F(WorkflowReplyWaitTest, SlowDeviceIsReportedLateUntilTheWaitIsLonger) {
  StartDevice({"--reply-delay", "1200", "--version", "V7 slow"});
  workflows.OnReadVersion();
  EXPECT_EQ(Shown(), Messages{M(msg::kReplyTimedOut)});
  workflows.OnSetSpeakerMode(0);
  EXPECT_EQ(Shown(), Messages{M(msg::kReplyTimedOut)});
  workflows.OnSetRingDuration();
  EXPECT_EQ(Shown(), Messages{M(msg::kReplyTimedOut)});
  scratch.Write("work/update.rar", "package");
  // The 1200 ms answer would arrive within the package's own 3000 ms, so the wait is cut to 300 ms
  // to make this workflow time out too.
  ExchangeLimits shortWait;
  shortWait.replyTimeoutMs = 300;  // below the package answer's own 3000 ms
  workflows.SetExchangeLimits(shortWait);
  workflows.OnUpgradeExtensionPackage();
  EXPECT_EQ(Shown(), Messages{M(msg::kReplyTimedOut)});

  // The same device keeps running and 5000 ms is well over its 1200 ms delay, so the limit alone
  // turns the failures into successes.
  ExchangeLimits patient;
  patient.replyTimeoutMs = 5000;
  workflows.SetExchangeLimits(patient);
  workflows.OnReadVersion();
  // A version that was read goes into the version box without a message.
  EXPECT_EQ(Shown(), Messages{});
  EXPECT_EQ(dialog.version, u"V7 slow");
  workflows.OnSetRingDuration();
  EXPECT_EQ(Shown(), Messages{M(msg::kRingOk)});
  workflows.OnUpgradeExtensionPackage();
  EXPECT_EQ(Shown(), Messages{M(msg::kPackageStarted)});
}

TEST_F(WorkflowReplyWaitTest, TricklingDownloadIsTooSlow) {
  StartDevice({"--trickle", "5"});
  scratch.Write("device/UserDev/test.xml", std::string(6000, 'x'));
  ExchangeLimits limits;
  limits.replyTimeoutMs = 10000;  // the file_header alone trickles for 1.3 s
  limits.rateWindowMs = 1000;
  workflows.SetExchangeLimits(limits);
  workflows.OnDownloadHostConfig();
  EXPECT_EQ(Shown(), Messages{u"传输过慢"});
}

}  // namespace
}  // namespace moravel
