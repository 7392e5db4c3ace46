// A batch (or a single device's job) as the inventory records it, and what a
// batch takes from the inventory: the versions it knows (--unless-version)
// and an earlier run's results (--only-failed RUN).
//
// BatchRecorder is the runner's observer in front of the front end's own:
// each device's result is committed before the front end hears of it, so
// every line a console printed is in the inventory, even after a kill; the
// run stays unfinished until End. Results that finish while a commit is
// under way are committed together by the next worker to come (a group
// commit): a worker waits for one short transaction at most, however many
// devices end at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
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

class BatchRecorder final : public batch::BatchObserver {
 public:
  // The devices, the inventory and `next` (may be null) must outlive it.
  BatchRecorder(Inventory& inventory, const std::vector<batch::Device>& devices, std::string job,
                batch::BatchObserver* next);

  // Opens the run (start.job is the recorder's job). False with the reason.
  bool Begin(RunStart start, std::string& error);
  // Results decided before the batch starts (skipped devices), in one transaction.
  bool RecordNow(const std::vector<size_t>& indices, const std::vector<batch::DeviceResult>& results,
                 std::string& error);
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
  std::int64_t m_run = 0;
  mutable std::mutex m_mutex;  // guards the members below
  std::condition_variable m_committedChanged;
  std::vector<ResultRecord> m_pending;
  std::uint64_t m_queued = 0;     // results handed in so far
  std::uint64_t m_committed = 0;  // of those, committed (or failed) so far
  bool m_committing = false;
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
