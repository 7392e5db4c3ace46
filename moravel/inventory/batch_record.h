// A batch (or a single device's job) as the inventory records it, and what a
// batch takes from the inventory: the versions it knows (--unless-version)
// and an earlier run's results (--only-failed RUN).
//
// BatchRecorder is the runner's observer in front of the front end's own:
// a worker hands it a device's result and goes on at once; the recorder's
// own thread commits the results that came in together, at most one
// transaction every kGroupWindow (a commit costs far more than a result in
// it), and only then hands each result on, in the order they came. So
// every line a console printed and every result its journal holds is in the
// inventory, even after a kill, and the workers never wait for the disk.
// The run stays unfinished until End, which first hands on every result
// still waiting. DeviceStarted and DeviceProgress are handed on at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "moravel/batch/batch_runner.h"
#include "moravel/batch/device_list.h"
#include "moravel/batch/report.h"
#include "moravel/inventory/inventory.h"

namespace moravel::inventory {

// The job whose successful result is the device's version text.
inline constexpr char kVersionJob[] = "version";

// One device's result as a row of the run: the version read when `job` is
// the version job and the device answered.
ResultRecord RecordOf(const batch::Device& device, const batch::DeviceResult& result,
                      const std::string& job);

// How long the recorder gathers results before it commits them: a device's
// line is shown that much later at most.
inline constexpr std::chrono::milliseconds kGroupWindow{25};

class BatchRecorder final : public batch::BatchObserver {
 public:
  // The devices, the inventory and `next` (may be null) must outlive it.
  BatchRecorder(Inventory& inventory, const std::vector<batch::Device>& devices, std::string job,
                batch::BatchObserver* next);
  // Hands on what still waits (as End does, without ending the run).
  ~BatchRecorder() override;
  BatchRecorder(const BatchRecorder&) = delete;
  BatchRecorder& operator=(const BatchRecorder&) = delete;

  // Opens the run (start.job is the recorder's job) and starts the
  // recorder's thread. False with the reason.
  bool Begin(RunStart start, std::string& error);
  // Results decided before the batch starts (skipped devices), in one transaction.
  bool RecordNow(const std::vector<size_t>& indices, const std::vector<batch::DeviceResult>& results,
                 std::string& error);
  // After the batch's workers have ended: commits and hands on every result
  // still waiting, stops the thread and marks the run finished.
  bool End(std::string& error);
  std::int64_t Run() const { return m_run; }
  // The first result that could not be recorded; empty while all were.
  std::string Error() const;

  void DeviceStarted(size_t index, int attempt) override;
  void DeviceProgress(size_t index, const std::u16string& text) override;
  void DeviceFinished(size_t index, const batch::DeviceResult& result) override;

 private:
  Inventory& m_inventory;
  const std::vector<batch::Device>& m_devices;
  std::string m_job;
  batch::BatchObserver* m_next;
  struct Finished {
    size_t index;
    batch::DeviceResult result;
  };
  void Write();
  void Drain();

  std::int64_t m_run = 0;
  std::thread m_writer;
  mutable std::mutex m_mutex;  // guards the members below
  std::condition_variable m_arrived;
  std::vector<Finished> m_pending;
  bool m_stopping = false;
  std::string m_error;
};

// "已是版本 V": the message of a device skipped for being at V already.
std::u16string AtVersionMessage(const std::u16string& version);

// --unless-version: every device of `toRun` whose known version (by
// address) is `version` ends skipped and leaves toRun; a device whose
// version is unknown, or whose row named no address, runs.
void SkipDevicesAtVersion(const std::vector<batch::Device>& devices,
                          const std::map<std::uint32_t, std::string>& versions,
                          const std::u16string& version, std::vector<batch::DeviceResult>& results,
                          std::vector<size_t>& toRun, std::vector<size_t>& skipped);

// --only-failed RUN: the run's results as a report's entries (its row
// numbers as the lines). False with the reason when there is no such run or
// a result holds an outcome this program does not know.
bool EarlierResultsOfRun(const Inventory& inventory, std::int64_t run,
                         std::vector<batch::ReportEntry>& entries, std::string& error);

}  // namespace moravel::inventory
