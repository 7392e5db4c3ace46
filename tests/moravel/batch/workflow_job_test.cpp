// A job of the jobs table run by the batch runner against a fleet of
// stand-in devices: one snapshot of a file for the whole batch, a read-back
// folder per device, and wait-back after an upgrade.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "moravel/batch/batch_runner.h"
#include "moravel/batch/workflow_job.h"
#include "moravel/link/utf8_text.h"
#include "tests/moravel/device_process.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_folder.h"

namespace moravel::batch {
namespace {

using namespace std::chrono_literals;

std::vector<Device> Devices(const std::vector<std::string>& ips) {
  std::vector<Device> devices;
  for (const std::string& ip : ips) {
    Device d;
    d.row = static_cast<int>(devices.size()) + 1;
    d.ip = FromUtf8(ip);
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
  EXPECT_EQ(results[1].outcome, Outcome::kFailed);
  EXPECT_EQ(results[1].message, u"升级后1分钟内设备未重新上线");
  EXPECT_EQ(results[2].outcome, Outcome::kFailed);
  EXPECT_EQ(results[2].message, u"升级后版本未变化");
}

}  // namespace
}  // namespace moravel::batch
