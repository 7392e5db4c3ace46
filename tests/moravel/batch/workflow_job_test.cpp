// A job of the jobs table run by the batch runner against a fleet of
// stand-in devices: one snapshot of a file for the whole batch, a read-back
// folder per device, and wait-back after an upgrade.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "moravel/batch/batch_runner.h"
#include "moravel/batch/workflow_job.h"
#include "moravel/link/utf8_text.h"
#include "tests/moravel/device_process.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_folder.h"
#include "tests/moravel/batch/kept_text.h"

namespace moravel::batch {
namespace {

using namespace std::chrono_literals;

std::vector<Device> Devices(const std::vector<std::string>& ips) {
  std::vector<Device> devices;
  for (const std::string& ip : ips) {
    Device d;
    d.row = static_cast<int>(devices.size()) + 1;
    d.ip = testing::Kept(FromUtf8(ip));
    devices.push_back(d);
  }
  return devices;
}

std::string Joined(const std::vector<std::string>& ips) {
  std::string joined;
  for (const std::string& ip : ips) joined += (joined.empty() ? "" : ",") + ip;
  return joined;
}

std::vector<DeviceResult> RunBatch(const std::vector<Device>& devices, DeviceJob job, int jobs,
                              BatchObserver* observer = nullptr) {
  std::vector<size_t> all;
  for (size_t i = 0; i < devices.size(); ++i) all.push_back(i);
  BatchOptions options;
  options.jobs = jobs;
  BatchRunner runner(devices, all, std::vector<DeviceResult>(devices.size()), std::move(job),
                     options, observer);
  runner.Start();
  runner.Wait();
  return runner.Results();
}

// What the batch keeps of a workflow's outcome: the verdict, one line of
// text, whether a retry may help, and whether an upgrade reached the device.
TEST(ResultOfTest, TheBatchKeepsTheOutcomeItWasGiven) {
  using K = MessageKind;
  const Job& upgrade = *FindJob("upgrade-ext");
  const Job& version = *FindJob("version");
  const Job& upload = *FindJob("upload-host");
  const auto outcome = [](OutcomeKind kind, std::vector<ShownMessage> messages) {
    WorkflowOutcome o;
    o.kind = kind;
    o.messages = std::move(messages);
    return o;
  };
  const struct {
    const char* name;
    const Job& job;
    WorkflowOutcome outcome;
    JobResult expected;
  } cases[] = {
      {"ok, messages joined on one line", upload,
       outcome(OutcomeKind::kOk,
               {{u"发送成功!", K::kSuccess}, {u"更新成功，\n请手动重启设备!\n", K::kSuccess}}),
       {true, u"发送成功!; 更新成功， 请手动重启设备!", false, false}},
      {"every exchange unreachable: a retry may help", upload,
       outcome(OutcomeKind::kFailed,
               {{u"连接终端失败!", K::kNoConnection}, {u"连接终端失败!", K::kNoConnection}}),
       {false, u"连接终端失败!; 连接终端失败!", true, false}},
      {"one exchange answered: no retry", upload,
       outcome(OutcomeKind::kFailed,
               {{u"连接终端失败!", K::kNoConnection}, {u"下载成功!", K::kSuccess}}),
       {false, u"连接终端失败!; 下载成功!", false, false}},
      {"nothing shown is no connection failure", upgrade, outcome(OutcomeKind::kFailed, {}),
       {false, u"", false, false}},
  };
  for (const auto& c : cases) {
    const JobResult got = ResultOf(c.job, c.outcome);
    EXPECT_EQ(got.ok, c.expected.ok) << c.name;
    EXPECT_EQ(got.message, c.expected.message) << c.name;
    EXPECT_EQ(got.notConnected, c.expected.notConnected) << c.name;
    EXPECT_EQ(got.unconfirmed, c.expected.unconfirmed) << c.name;
  }

  WorkflowOutcome read;
  read.kind = OutcomeKind::kOk;
  read.version = u"V1.2\n";
  EXPECT_EQ(ResultOf(version, read).message, u"V1.2\n") << "the version as the device gave it";

  // A package that went out whole before the cancel: the device may be
  // installing it. Only an upgrade job says so.
  WorkflowOutcome cancelled =
      outcome(OutcomeKind::kCancelled, {{u"已取消：设备已收到完整文件", K::kCancelState}});
  cancelled.wholeFileBeforeCancel = true;
  EXPECT_TRUE(ResultOf(upgrade, cancelled).unconfirmed);
  EXPECT_FALSE(ResultOf(upload, cancelled).unconfirmed);
}

class WorkflowJobTest : public ::testing::Test {
 protected:
  WorkflowJobSettings Settings(const char* name) {
    WorkflowJobSettings settings;
    settings.job = FindJob(name);
    settings.haveWorkingFolder = true;
    settings.workingFolder = FromUtf8(scratch.Path("work").string());
    settings.readBackRoot = settings.workingFolder;
    settings.readBackPause = 0ms;
    return settings;
  }
  test_support::ScratchFolder scratch;
};

// Changes the document on disk once the first device has it.
class ChangeFileAfterFirst : public BatchObserver {
 public:
  explicit ChangeFileAfterFirst(std::filesystem::path path) : m_path(std::move(path)) {}
  void DeviceFinished(size_t, const DeviceResult&) override {
    std::ofstream(m_path, std::ios::binary | std::ios::trunc) << "<CHANGED/>";
  }

 private:
  std::filesystem::path m_path;
};

TEST_F(WorkflowJobTest, AFileChangedDuringTheBatchReachesNoFurtherDevice) {
  const auto ips = test_support::LoopbackAddresses(3);
  test::DeviceProcess fleet(Joined(ips), scratch.Root() / "fleet");
  ASSERT_TRUE(fleet.Ready()) << fleet.Log();
  const auto document = scratch.Write("work/test.xml", "<TABRIX>first</TABRIX>");
  ChangeFileAfterFirst change(document);
  const auto results = RunBatch(Devices(ips), MakeWorkflowJob(Settings("upload-ext")), 1, &change);
  for (size_t i = 0; i < ips.size(); ++i) {
    EXPECT_EQ(results[i].outcome, Outcome::kOk) << ToUtf8(results[i].message);
    ASSERT_TRUE(fleet.WaitForLog(ips[i] + " 34918 0xA1004")) << fleet.Log();
  }
  for (const std::string& ip : ips) {
    // Stored once the device logged the request.
    EXPECT_EQ(fleet.ReadFile(ip + "/command/test.xml"), "<TABRIX>first</TABRIX>") << ip;
  }
}

TEST_F(WorkflowJobTest, DownloadsLandInAFolderPerDevice) {
  const auto ips = test_support::LoopbackAddresses(2);
  for (const std::string& ip : ips) scratch.Write("fleet/" + ip + "/UserDev/test.xml", "<" + ip + "/>");
  test::DeviceProcess fleet(Joined(ips), scratch.Root() / "fleet");
  ASSERT_TRUE(fleet.Ready()) << fleet.Log();
  scratch.Make("work");
  const auto results = RunBatch(Devices(ips), MakeWorkflowJob(Settings("download-host")), 2);
  for (size_t i = 0; i < ips.size(); ++i) {
    EXPECT_EQ(results[i].outcome, Outcome::kOk) << ToUtf8(results[i].message);
    EXPECT_EQ(results[i].message, u"下载成功!");
    EXPECT_EQ(scratch.Read("work/" + ips[i] + "/test_from_dev.xml"), "<" + ips[i] + "/>");
  }
  EXPECT_FALSE(scratch.Exists("work/test_from_dev.xml"));
}

TEST_F(WorkflowJobTest, WaitBackReportsTheNewVersionOrWhyItDidNot) {
  // Devices 1 and 2 restart into a new version (2 after longer than we wait);
  // device 3 takes the image and carries on unchanged.
  const auto ips = test_support::LoopbackAddresses(3);
  test::DeviceProcess restarting(ips[0], scratch.Root() / "a",
                                 {"--version", "V1", "--upgrade-restart", "1",
                                  "--upgraded-version", "V2"});
  test::DeviceProcess slow(ips[1], scratch.Root() / "b",
                           {"--version", "V1", "--upgrade-restart", "30"});
  test::DeviceProcess unchanged(ips[2], scratch.Root() / "c", {"--version", "V1"});
  ASSERT_TRUE(restarting.Ready() && slow.Ready() && unchanged.Ready());
  scratch.Write("work/update.rar", std::string(4096, 'p'));
  WorkflowJobSettings settings = Settings("upgrade-ext");
  settings.waitBack = WaitBack{1, 3s, 200ms};
  const auto results = RunBatch(Devices(ips), MakeWorkflowJob(settings), 3);
  EXPECT_EQ(results[0].outcome, Outcome::kOk);
  EXPECT_EQ(results[0].message, u"V1 → V2");
  // It went away with the package and was not seen again: not known to have failed.
  EXPECT_EQ(results[1].outcome, Outcome::kUnconfirmed);
  EXPECT_EQ(results[1].message, u"升级后1分钟内设备未重新上线");
  EXPECT_EQ(results[2].outcome, Outcome::kFailed);
  EXPECT_EQ(results[2].message, u"升级后版本未变化");
}

// Runs the job on every device with the starting results given, cancelling
// the batch once `cancelWhen` returns true (polled while it runs).
std::vector<DeviceResult> RunFrom(const std::vector<Device>& devices,
                                  std::vector<DeviceResult> start, DeviceJob job,
                                  const std::function<bool()>& cancelWhen = {}) {
  std::vector<size_t> all;
  for (size_t i = 0; i < devices.size(); ++i) all.push_back(i);
  BatchRunner runner(devices, all, std::move(start), std::move(job), BatchOptions{}, nullptr);
  runner.Start();
  bool cancelled = false;
  while (!runner.Finished()) {
    if (cancelWhen && !cancelled && cancelWhen()) {
      runner.Cancel();
      cancelled = true;
    }
    std::this_thread::sleep_for(10ms);
  }
  runner.Wait();
  return runner.Results();
}

int Count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// A cancel that comes after the package went out whole (the device took it
// and restarts) leaves the device unconfirmed, with or without a wait-back;
// before, it was "cancelled" and a rerun sent the package again.
TEST_F(WorkflowJobTest, CancelAfterThePackageArrivedLeavesTheDeviceUnconfirmed) {
  for (const bool waitBack : {false, true}) {
    const std::string ip = test_support::LoopbackAddress();
    test::DeviceProcess device(ip, scratch.Root() / ("device-" + ip),
                               {"--upgrade-restart", "30", "--reply-delay", "2500"});
    ASSERT_TRUE(device.Ready()) << device.Log();
    scratch.Write("work/update.rar", std::string(4096, 'p'));
    WorkflowJobSettings settings = Settings("upgrade-ext");
    if (waitBack) settings.waitBack = WaitBack{1, 60s, 200ms};
    const auto results =
        RunFrom(Devices({ip}), std::vector<DeviceResult>(1), MakeWorkflowJob(settings),
                [&] { return device.Log().find("restarting after the upgrade") != std::string::npos; });
    EXPECT_EQ(results[0].outcome, Outcome::kUnconfirmed) << waitBack;
    EXPECT_EQ(results[0].message, u"已取消：设备已收到完整文件") << waitBack;
  }
}

// A rerun over a device an earlier run left unconfirmed only reads its
// version (ok once it answers); the package goes again only with resend.
TEST_F(WorkflowJobTest, UnconfirmedDeviceIsOnlyConfirmedUnlessResendIsGiven) {
  const std::string ip = test_support::LoopbackAddress();
  test::DeviceProcess device(ip, scratch.Root() / "device", {"--version", "V2"});
  ASSERT_TRUE(device.Ready()) << device.Log();
  scratch.Write("work/update.rar", std::string(4096, 'p'));
  std::vector<DeviceResult> start(1);
  start[0] = {Outcome::kUnconfirmed, u"已取消：设备已收到完整文件", 1, 3.0};
  WorkflowJobSettings settings = Settings("upgrade-ext");
  auto results = RunFrom(Devices({ip}), start, MakeWorkflowJob(settings));
  EXPECT_EQ(results[0].outcome, Outcome::kOk);
  EXPECT_EQ(results[0].message, u"已确认版本 V2");
  ASSERT_TRUE(device.WaitForLog("read-version"));
  EXPECT_EQ(Count(device.Log(), " package "), 0) << device.Log();

  settings.resend = true;
  results = RunFrom(Devices({ip}), start, MakeWorkflowJob(settings));
  EXPECT_EQ(results[0].outcome, Outcome::kOk);
  EXPECT_EQ(results[0].message, u"软件升级已启动，请等待终端完成升级!");
  EXPECT_TRUE(device.WaitForLog(" package ")) << device.Log();

  // One that still does not answer stays unconfirmed, never not-run or failed.
  const std::string absent = test_support::LoopbackAddress();
  settings.resend = false;
  settings.waitBack = WaitBack{1, 600ms, 200ms};
  results = RunFrom(Devices({absent}), start, MakeWorkflowJob(settings));
  EXPECT_EQ(results[0].outcome, Outcome::kUnconfirmed);
  EXPECT_EQ(results[0].message, u"升级后1分钟内设备未重新上线");
}

}  // namespace
}  // namespace moravel::batch
