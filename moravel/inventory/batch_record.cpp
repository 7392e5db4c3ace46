/*
 * Turns a batch's results into inventory rows, and inventory rows back into what a batch needs
 * before it starts. Workers append results to m_pending under m_mutex; the thread started by Begin
 * swaps that list out, commits it as one group with the mutex released, and then passes the
 * results to m_next. Begin has to come first, since the run id it gets goes with each later write.
 * End joins the thread before it closes the run, so the totals include what was still waiting.
 */
#include "moravel/inventory/batch_record.h"

#include <algorithm>

#include "moravel/link/utf8_text.h"

namespace moravel::inventory {

ResultRecord RecordOf(const batch::Device& device, const batch::DeviceResult& result,
                      const std::string& job) {
  ResultRecord record;
  record.row = device.row;
  // Left unset when the row gave no address: the inventory then stores NULL and the result touches
  // no device's row.
  if (device.addressParsed) record.address = device.address;
  record.ip = ToUtf8(device.ip);
  record.number = ToUtf8(device.number);
  record.name = ToUtf8(device.name);
  record.outcome = batch::OutcomeName(result.outcome);
  record.message = ToUtf8(result.message);
  record.attempts = result.attempts;
  record.seconds = result.seconds;
  record.finished = LocalTimeText();
  record.seen = result.outcome == batch::Outcome::kOk;
  // Only a successful version job has the version as its message; any other message must not end
  // up in the version column.
  if (job == kVersionJob && result.outcome == batch::Outcome::kOk) {
    record.versionAfter = record.message;
  }
  return record;
}

BatchRecorder::BatchRecorder(Inventory& inventory, const std::vector<batch::Device>& devices,
                             std::string job, batch::BatchObserver* next)
    : m_inventory(inventory), m_devices(devices), m_job(std::move(job)), m_next(next) {}

BatchRecorder::~BatchRecorder() { Drain(); }

bool BatchRecorder::Begin(RunStart start, std::string& error) {
  start.job = m_job;
  // 0 is BeginRun's sign of failure. The id is set before the thread starts, so Write can read
  // m_run without the lock.
  m_run = m_inventory.BeginRun(start, error);
  if (m_run == 0) return false;
  m_writer = std::thread([this] { Write(); });
  return true;
}

bool BatchRecorder::RecordNow(const std::vector<size_t>& indices,
                              const std::vector<batch::DeviceResult>& results,
                              std::string& error) {
  std::vector<ResultRecord> records;
  records.reserve(indices.size());
  for (size_t index : indices) records.push_back(RecordOf(m_devices[index], results[index], m_job));
  return m_inventory.RecordResults(m_run, records, error);
}

void BatchRecorder::Drain() {
  {
    std::lock_guard lock(m_mutex);
    // Set under the mutex, so that Write cannot miss it between testing its condition and going to
    // sleep.
    m_stopping = true;
  }
  m_arrived.notify_all();
  // The thread is not joinable after a first join, nor when Begin never started it, so the
  // destructor may come here again after End.
  if (m_writer.joinable()) m_writer.join();
}

bool BatchRecorder::End(std::string& error) {
  Drain();
  return m_inventory.EndRun(m_run, LocalTimeText(), error);
}

std::string BatchRecorder::Error() const {
  std::lock_guard lock(m_mutex);
  return m_error;
}

void BatchRecorder::DeviceStarted(size_t index, int attempt) {
  if (m_next) m_next->DeviceStarted(index, attempt);
}

void BatchRecorder::DeviceProgress(size_t index, const std::u16string& text) {
  if (m_next) m_next->DeviceProgress(index, text);
}

void BatchRecorder::DeviceFinished(size_t index, const batch::DeviceResult& result) {
  {
    std::lock_guard lock(m_mutex);
    m_pending.push_back({index, result});
  }
  m_arrived.notify_one();
}

void BatchRecorder::Write() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_arrived.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
    if (m_pending.empty()) return;  // stopping, nothing left
    // Gather what else ends within the window, unless the batch is over.
    m_arrived.wait_for(lock, kGroupWindow, [this] { return m_stopping; });
    // Emptying m_pending and dropping the lock lets workers add results while the commit runs.
    // With results at 0, 10 and 40 ms, the first two are taken together at about 25 ms and the
    // third falls into a later group.
    std::vector<Finished> group;
    group.swap(m_pending);
    lock.unlock();
    std::vector<ResultRecord> records;
    records.reserve(group.size());
    for (const Finished& f : group) records.push_back(RecordOf(m_devices[f.index], f.result, m_job));
    std::string error;
    const bool recorded = m_inventory.RecordResults(m_run, records, error);
    // Handed on even when not recorded: the front end still shows them and
    // the report still takes them; Error() tells why the inventory lacks them.
    if (m_next) {
      for (const Finished& f : group) m_next->DeviceFinished(f.index, f.result);
    }
    lock.lock();
    // Only the first failure is kept; later groups are still tried.
    if (!recorded && m_error.empty()) m_error = m_inventory.Path() + ": " + error;
  }
}

std::u16string AtVersionMessage(const std::u16string& version) { return u"已是版本 " + version; }

void SkipDevicesAtVersion(const std::vector<batch::Device>& devices,
                          const std::map<std::uint32_t, std::string>& versions,
                          const std::u16string& version, std::vector<batch::DeviceResult>& results,
                          std::vector<size_t>& toRun, std::vector<size_t>& skipped) {
  const std::string wanted = ToUtf8(version);
  std::vector<size_t> remaining;
  // With toRun {0, 1, 2} and device 1 at the version, toRun becomes {0, 2} and skipped gains 1;
  // the order is kept.
  for (size_t index : toRun) {
    const batch::Device& device = devices[index];
    const auto known = device.addressParsed ? versions.find(device.address) : versions.end();
    if (known == versions.end() || known->second != wanted) {
      remaining.push_back(index);
      continue;
    }
    batch::DeviceResult& result = results[index];
    result.outcome = batch::Outcome::kSkipped;
    result.message = AtVersionMessage(version);
    skipped.push_back(index);
  }
  toRun = std::move(remaining);
}

bool EarlierResultsOfRun(const Inventory& inventory, std::int64_t run,
                         std::vector<batch::ReportEntry>& entries, std::string& error) {
  RunRecord record;
  bool found = false;
  if (!inventory.FindRun(run, record, found, error)) return false;
  if (!found) {
    error = "the inventory holds no run " + std::to_string(run);
    return false;
  }
  std::vector<ResultRecord> results;
  if (!inventory.RunResults(run, results, error)) return false;
  // Cleared only once both reads have worked; an unknown outcome further down leaves the entries
  // built so far.
  entries.clear();
  for (const ResultRecord& result : results) {
    batch::ReportEntry entry;
    entry.reportRow = result.row;
    entry.addressParsed = result.address.has_value();
    // 0 is only a filler here: addressParsed tells whether the address counts.
    entry.address = result.address.value_or(0);
    if (!batch::ParseOutcome(result.outcome, entry.result.outcome)) {
      error = "run " + std::to_string(run) + ", row " + std::to_string(result.row) +
              ": unknown outcome '" + result.outcome + "'";
      return false;
    }
    entry.result.message = FromUtf8(result.message);
    entry.result.attempts = result.attempts;
    entry.result.seconds = result.seconds;
    entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace moravel::inventory
