// The batch runner with a scripted job (no network): the pool's bound, one
// job per device at a time, retries, --max-failures, stop and cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "moravel/batch/batch_runner.h"
#include "tests/moravel/batch/kept_text.h"

namespace moravel::batch {
namespace {

using namespace std::chrono_literals;

std::vector<Device> MakeDevices(int count) {
  std::vector<Device> devices(count);
  for (int i = 0; i < count; ++i) {
    devices[i].row = i + 1;
    devices[i].ip = testing::Kept(u"10.0.0." + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
  }
  return devices;
}

std::vector<size_t> All(size_t count) {
  std::vector<size_t> all(count);
  for (size_t i = 0; i < count; ++i) all[i] = i;
  return all;
}

// Records what the runner reports, from any thread.
class Recorder : public BatchObserver {
 public:
  void DeviceStarted(size_t index, int) override {
    std::lock_guard lock(mutex);
    started.push_back(index);
  }
  void DeviceFinished(size_t index, const DeviceResult&) override {
    std::lock_guard lock(mutex);
    finished.push_back(index);
  }
  std::mutex mutex;
  std::vector<size_t> started;
  std::vector<size_t> finished;
};

// A gate the test opens: jobs wait at it until released or cancelled.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  int waiting = 0;
  bool WaitOpen(const CancelFlag& cancel) {
    std::unique_lock lock(mutex);
    ++waiting;
    cv.notify_all();
    while (!open && !cancel.IsCancelled()) cv.wait_for(lock, 5ms);
    return open;
  }
  void WaitForWaiting(int count) {
    std::unique_lock lock(mutex);
    cv.wait_for(lock, 10s, [&] { return waiting >= count; });
  }
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    cv.notify_all();
  }
};

TEST(BatchRunnerTest, NeverMoreThanJobsAtOnceAndNeverOneDeviceTwice) {
  const std::vector<Device> devices = MakeDevices(200);
  std::atomic<int> running{0}, peak{0};
  std::vector<std::atomic<int>> onDevice(devices.size());
  std::atomic<bool> overlap{false};
  DeviceJob job = [&](const Device& device, const CancelFlag&, const ProgressFunction&, Outcome) {
    const size_t index = static_cast<size_t>(device.row - 1);
    if (onDevice[index]++ != 0) overlap = true;
    const int now = ++running;
    for (int p = peak; now > p && !peak.compare_exchange_weak(p, now);) {}
    std::this_thread::sleep_for(1ms);
    --running;
    --onDevice[index];
    // Every third device "could not be connected" once: retried at once.
    return JobResult{index % 3 != 0, u"m" + std::u16string(device.ip), index % 3 == 0};
  };
  BatchOptions options;
  options.jobs = 8;
  options.retries = 1;
  options.retryBackoff = 0ms;
  Recorder recorder;
  BatchRunner runner(devices, All(devices.size()), std::vector<DeviceResult>(devices.size()), job,
                     options, &recorder);
  runner.Start();
  runner.Wait();
  EXPECT_LE(peak.load(), 8);
  EXPECT_FALSE(overlap.load());
  const std::vector<DeviceResult> results = runner.Results();
  for (size_t i = 0; i < devices.size(); ++i) {
    EXPECT_EQ(results[i].outcome, i % 3 ? Outcome::kOk : Outcome::kFailed) << i;
    EXPECT_EQ(results[i].attempts, i % 3 ? 1 : 2) << i;
    EXPECT_EQ(results[i].message, u"m" + std::u16string(devices[i].ip));
  }
  EXPECT_EQ(std::set<size_t>(recorder.finished.begin(), recorder.finished.end()).size(),
            devices.size());
  EXPECT_EQ(recorder.finished.size(), devices.size()) << "a device finished twice";
  const BatchCounts counts = runner.Counts();
  EXPECT_EQ(counts.done, 200u);
  EXPECT_EQ(counts.failed, 67u);
}

// The blocking form: the options reach the runner (bound, retries) and
// every device's result comes back at its own place in the list.
TEST(BatchRunnerTest, RunAllGivesEveryDeviceItsResultInListOrder) {
  const std::vector<Device> devices = MakeDevices(50);
  std::atomic<int> running{0}, peak{0};
  DeviceJob job = [&](const Device& device, const CancelFlag&, const ProgressFunction&, Outcome) {
    const size_t index = static_cast<size_t>(device.row - 1);
    const int now = ++running;
    for (int p = peak; now > p && !peak.compare_exchange_weak(p, now);) {}
    std::this_thread::sleep_for(1ms);
    --running;
    return JobResult{index % 2 == 1, u"m" + std::u16string(device.ip), index % 5 == 0};
  };
  BatchOptions options;
  options.jobs = 4;
  options.retries = 1;
  options.retryBackoff = 0ms;
  const std::vector<DeviceResult> results = RunAll(devices, job, options);
  EXPECT_LE(peak.load(), 4);
  ASSERT_EQ(results.size(), devices.size());
  for (size_t i = 0; i < devices.size(); ++i) {
    EXPECT_EQ(results[i].outcome, i % 2 ? Outcome::kOk : Outcome::kFailed) << i;
    // Only a device that could not be connected and failed is tried again.
    EXPECT_EQ(results[i].attempts, i % 2 == 0 && i % 5 == 0 ? 2 : 1) << i;
    EXPECT_EQ(results[i].message, u"m" + std::u16string(devices[i].ip)) << i;
  }
}

TEST(BatchRunnerTest, ADeviceThatAnsweredIsNeverRetried) {
  const std::vector<Device> devices = MakeDevices(2);
  std::atomic<int> calls{0};
  DeviceJob job = [&](const Device& device, const CancelFlag&, const ProgressFunction&, Outcome) {
    ++calls;
    // Device 1 could not be connected; device 2 answered with a failure.
    return JobResult{false, u"x", device.row == 1};
  };
  BatchOptions options;
  options.retries = 3;
  options.retryBackoff = 1ms;
  BatchRunner runner(devices, All(2), std::vector<DeviceResult>(2), job, options, nullptr);
  runner.Start();
  runner.Wait();
  EXPECT_EQ(calls.load(), 4 + 1);
  EXPECT_EQ(runner.Results()[0].attempts, 4);
  EXPECT_EQ(runner.Results()[1].attempts, 1);
}

TEST(BatchRunnerTest, MaxFailuresStartsNoFurtherDevice) {
  const std::vector<Device> devices = MakeDevices(10);
  DeviceJob job = [](const Device&, const CancelFlag&, const ProgressFunction&, Outcome) {
    return JobResult{false, u"软件升级失败!", false};
  };
  BatchOptions options;
  options.jobs = 1;
  options.maxFailures = 3;
  BatchRunner runner(devices, All(10), std::vector<DeviceResult>(10), job, options, nullptr);
  runner.Start();
  runner.Wait();
  const std::vector<DeviceResult> results = runner.Results();
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(results[i].outcome, i < 3 ? Outcome::kFailed : Outcome::kNotRun) << i;
  }
}

TEST(BatchRunnerTest, StopLetsRunningDevicesFinishThenCancelEndsThem) {
  for (const bool second : {false, true}) {
    const std::vector<Device> devices = MakeDevices(6);
    Gate gate;
    DeviceJob job = [&](const Device&, const CancelFlag& cancel, const ProgressFunction&, Outcome) {
      const bool finished = gate.WaitOpen(cancel);
      return JobResult{finished, finished ? u"ok" : u"连接终端失败!", false};
    };
    BatchOptions options;
    options.jobs = 2;
    std::vector<DeviceResult> start(6);
    start[5] = {Outcome::kOk, u"from an earlier run", 1, 1.0};
    BatchRunner runner(devices, All(5), start, job, options, nullptr);
    runner.Start();
    gate.WaitForWaiting(2);
    runner.RequestStop();  // first: no new device
    if (second) runner.RequestStop();  // second: cancel the running ones
    else gate.Open();
    runner.Wait();
    const std::vector<DeviceResult> results = runner.Results();
    const Outcome running = second ? Outcome::kCancelled : Outcome::kOk;
    EXPECT_EQ(results[0].outcome, running) << second;
    EXPECT_EQ(results[1].outcome, running) << second;
    for (size_t i = 2; i < 5; ++i) EXPECT_EQ(results[i].outcome, Outcome::kNotRun) << i;
    EXPECT_EQ(results[5].message, u"from an earlier run");
  }
}

// A job whose change reached the device without being confirmed ends
// unconfirmed: its own count, never retried (a retry would send the package
// again), counted against --max-failures, and kept even when a cancel ends
// it. Each job is told how its device ended before the batch.
TEST(BatchRunnerTest, UnconfirmedIsItsOwnOutcomeAndNeverRetried) {
  const std::vector<Device> devices = MakeDevices(4);
  std::mutex mutex;
  std::vector<Outcome> told(devices.size(), Outcome::kOk);
  DeviceJob job = [&](const Device& device, const CancelFlag&, const ProgressFunction&,
                      Outcome earlier) {
    const size_t index = static_cast<size_t>(device.row - 1);
    {
      std::lock_guard lock(mutex);
      told[index] = earlier;
    }
    JobResult result;
    result.ok = index == 0 || index == 2;
    result.notConnected = index == 1;
    result.unconfirmed = index == 1;
    return result;
  };
  BatchOptions options;
  options.retries = 3;
  options.retryBackoff = 0ms;
  std::vector<DeviceResult> start(devices.size());
  start[0] = {Outcome::kUnconfirmed, u"升级后10分钟内设备未重新上线", 1, 600.0};
  BatchRunner runner(devices, All(devices.size()), start, job, options, nullptr);
  runner.Start();
  runner.Wait();
  EXPECT_EQ(told, (std::vector<Outcome>{Outcome::kUnconfirmed, Outcome::kNotRun, Outcome::kNotRun,
                                        Outcome::kNotRun}));
  const std::vector<DeviceResult> results = runner.Results();
  EXPECT_EQ(results[1].outcome, Outcome::kUnconfirmed);
  EXPECT_EQ(results[1].attempts, 1);
  EXPECT_EQ(results[3].outcome, Outcome::kFailed);
  const BatchCounts counts = runner.Counts();
  EXPECT_EQ(counts.done, 4u);
  EXPECT_EQ(counts.ok, 2u);
  EXPECT_EQ(counts.unconfirmed, 1u);
  EXPECT_EQ(counts.failed, 1u);

  // Cancelled while its package awaited the device's answer.
  Gate gate;
  DeviceJob delivered = [&](const Device&, const CancelFlag& cancel, const ProgressFunction&,
                            Outcome) {
    gate.WaitOpen(cancel);
    JobResult result;
    result.unconfirmed = true;
    return result;
  };
  BatchRunner cancelled(devices, All(1), std::vector<DeviceResult>(devices.size()), delivered,
                        options, nullptr);
  cancelled.Start();
  gate.WaitForWaiting(1);
  cancelled.Cancel();
  cancelled.Wait();
  EXPECT_EQ(cancelled.Results()[0].outcome, Outcome::kUnconfirmed);

  // A stream of devices that never come back stops at --max-failures.
  DeviceJob neverBack = [](const Device&, const CancelFlag&, const ProgressFunction&, Outcome) {
    JobResult result;
    result.unconfirmed = true;
    return result;
  };
  options.jobs = 1;
  options.maxFailures = 2;
  BatchRunner limited(devices, All(devices.size()), std::vector<DeviceResult>(devices.size()),
                      neverBack, options, nullptr);
  limited.Start();
  limited.Wait();
  EXPECT_EQ(limited.Results()[2].outcome, Outcome::kNotRun);
}

// 重试失败项 and --only-failed hand the runner devices that carry attempts
// from an earlier batch. Their seconds are this batch's own time on them
// (never the clock's whole count since it began), and one that this batch
// never reached before a stop keeps its earlier result and is not counted
// as done.
TEST(BatchRunnerTest, ADeviceFromAnEarlierBatchIsTimedAndCountedByThisOne) {
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped after the first device" : "all run");
    const std::vector<Device> devices = MakeDevices(3);
    Gate gate;
    DeviceJob job = [&](const Device&, const CancelFlag& cancel, const ProgressFunction&, Outcome) {
      if (stopped) gate.WaitOpen(cancel);
      return JobResult{true, u"V2", false};
    };
    const DeviceResult earlier{Outcome::kFailed, u"连接终端失败!", 1, 2.0};
    BatchOptions options;
    options.jobs = 1;
    const auto before = std::chrono::steady_clock::now();
    BatchRunner runner(devices, All(3), std::vector<DeviceResult>(3, earlier), job, options,
                       nullptr);
    runner.Start();
    if (stopped) {
      gate.WaitForWaiting(1);
      runner.Stop();
      gate.Open();
    }
    runner.Wait();
    const double batchSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    const std::vector<DeviceResult> results = runner.Results();
    const size_t ran = stopped ? 1 : 3;
    for (size_t i = 0; i < 3; ++i) {
      if (i < ran) {
        EXPECT_EQ(results[i].outcome, Outcome::kOk) << i;
        EXPECT_EQ(results[i].attempts, 2) << i;
        EXPECT_LE(results[i].seconds, batchSeconds) << i;
      } else {
        EXPECT_EQ(results[i].outcome, Outcome::kFailed) << i;
        EXPECT_EQ(results[i].seconds, 2.0) << i;
      }
    }
    EXPECT_EQ(runner.Counts().done, ran);
    EXPECT_EQ(runner.Counts().failed, 0u);
  }
}

}  // namespace
}  // namespace moravel::batch
