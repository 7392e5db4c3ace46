// The batch runner: one job over many devices through a bounded pool of
// worker threads, every device its own result.
//
// - At most `jobs` devices run at once, and a device is never worked on by
//   two workers: each device is handed out once and, for a retry, only
//   again after its run has ended.
// - A device to which no connection could be made is tried again up to
//   `retries` times, after a back-off that doubles (retryBackoff, 2x, 4x ...
//   at most 30 s); a device that answered is never retried.
// - After `maxFailures` failed devices no further device is started.
// - Stop() starts no further device and lets the running ones finish;
//   Cancel() also raises the cancel token every running job is given, so
//   their exchanges close their connections and end early. A device whose
//   run had not ended well when Cancel() came is "cancelled", unless its job
//   says its change reached the device (then "unconfirmed"); a device never
//   started keeps the result it came with ("not-run", or an earlier batch's).
//
// The runner knows nothing of Moravel's jobs: it runs a DeviceJob, a
// function that works on one device (workflow_job.h makes one from a job of
// the jobs table). Threads: Start/Stop/Cancel/Wait and the queries may be
// called from any thread; the observer and the job are called on the
// workers, concurrently for different devices.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "moravel/batch/device_list.h"
#include "moravel/link/cancel_token.h"
#include "moravel/batch/report.h"

namespace moravel::batch {

// What one run of the job on one device ended in.
struct JobResult {
  bool ok = false;
  std::u16string message;
  // No connection could be made (and nothing else went wrong): a retry may help.
  bool notConnected = false;
  // Not ok, but the job's change reached the device (a firmware package
  // delivered whole) and was not confirmed: the device ends "unconfirmed",
  // is never retried, and a rerun must not send the change again.
  bool unconfirmed = false;
};

// Raised once Cancel() is called; jobs look at it between steps and hand it
// to their device exchanges, which then end within about 100 ms.
using CancelFlag = CancelToken;
using ProgressFunction = std::function<void(const std::u16string& text)>;
// `earlier` is the device's outcome before this batch started (not-run, or
// what the run this batch continues left it in).
using DeviceJob = std::function<JobResult(const Device& device, const CancelFlag& cancel,
                                          const ProgressFunction& progress, Outcome earlier)>;

struct BatchOptions {
  int jobs = 16;        // 1 to 256
  int retries = 0;
  // 0: no limit. Unconfirmed devices count: a device that does not come
  // back after an upgrade is reason enough to stop an upgrade's rollout.
  int maxFailures = 0;
  std::chrono::milliseconds retryBackoff{1000};
};

// Told about every device; called on the worker threads.
class BatchObserver {
 public:
  virtual ~BatchObserver() = default;
  virtual void DeviceStarted(size_t /*index*/, int /*attempt*/) {}
  virtual void DeviceProgress(size_t /*index*/, const std::u16string& /*text*/) {}
  // The device's final result (after its last attempt).
  virtual void DeviceFinished(size_t /*index*/, const DeviceResult& /*result*/) {}
};

struct BatchCounts {
  size_t total = 0;    // devices to run in this batch
  size_t done = 0;     // finished: ok, failed, cancelled or unconfirmed
  size_t ok = 0;
  size_t failed = 0;   // failed or cancelled
  size_t unconfirmed = 0;
  size_t running = 0;
};

class BatchRunner {
 public:
  // Runs `job` on devices[i] for every i of `toRun`, in that order. The
  // devices, the job and the observer (may be null) must outlive the runner.
  // `results` is the starting state of every device (not-run, or a result
  // taken over from an earlier report); rows not in toRun keep theirs.
  BatchRunner(const std::vector<Device>& devices, std::vector<size_t> toRun,
              std::vector<DeviceResult> results, DeviceJob job, BatchOptions options,
              BatchObserver* observer);
  // Cancels and waits for the workers.
  ~BatchRunner();
  BatchRunner(const BatchRunner&) = delete;
  BatchRunner& operator=(const BatchRunner&) = delete;

  void Start();
  void Stop();
  void Cancel();
  // The first call is Stop(), every later one Cancel(): Ctrl+C, 停止.
  void RequestStop();
  // Blocks until every worker has ended.
  void Wait();

  bool Finished() const;
  bool Stopping() const { return m_stopping.load(); }
  bool Cancelled() const { return m_cancel.IsCancelled(); }
  BatchCounts Counts() const;
  std::vector<DeviceResult> Results() const;

 private:
  struct Pending {
    size_t index;
    std::chrono::steady_clock::time_point notBefore;
  };
  void Work();
  // Takes the next device whose back-off is over; false when the worker is done.
  bool Next(size_t& index);
  void Finish(size_t index, const JobResult& result);

  const std::vector<Device>& m_devices;
  DeviceJob m_job;
  BatchOptions m_options;
  BatchObserver* m_observer;
  CancelFlag m_cancel;
  std::atomic<bool> m_stopping{false};
  std::atomic<int> m_stopRequests{0};
  std::vector<std::thread> m_workers;

  mutable std::mutex m_mutex;  // guards the members below
  std::condition_variable m_wake;
  std::vector<Pending> m_queue;  // in list order; retries go to the back
  std::vector<DeviceResult> m_results;
  std::vector<Outcome> m_earlier;  // each device's outcome when the batch began
  // When each device was first started in this batch; empty for one it has
  // not started. Not taken from the results' attempts: a device retried from
  // an earlier batch arrives with attempts of its own.
  std::vector<std::optional<std::chrono::steady_clock::time_point>> m_firstStart;
  BatchCounts m_counts;
  size_t m_failures = 0;
  bool m_started = false;
  size_t m_workersLeft = 0;
};

// Runs `job` on every device of `devices` with no observer and blocks until
// all have ended; every device's result, in list order. For callers that
// only want the outcome (scan, the benchmarks); a run that must be watched,
// stopped or resumed uses a BatchRunner itself.
std::vector<DeviceResult> RunAll(const std::vector<Device>& devices, DeviceJob job,
                                 BatchOptions options);

}  // namespace moravel::batch
