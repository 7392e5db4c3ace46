#include "moravel/inventory/batch_record.h"

#include <algorithm>

#include "moravel/link/utf8_text.h"

namespace moravel::inventory {

ResultRecord RecordOf(const batch::Device& device, const batch::DeviceResult& result,
                      const std::string& job) {
  ResultRecord record;
  record.row = device.row;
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
  if (job == kVersionJob && result.outcome == batch::Outcome::kOk) {
    record.versionAfter = record.message;
  }
  return record;
}

BatchRecorder::BatchRecorder(Inventory& inventory, const std::vector<batch::Device>& devices,
                             std::string job, batch::BatchObserver* next)
    : m_inventory(inventory), m_devices(devices), m_job(std::move(job)), m_next(next) {}

bool BatchRecorder::Begin(RunStart start, std::string& error) {
  start.job = m_job;
  m_run = m_inventory.BeginRun(start, error);
  return m_run != 0;
}

bool BatchRecorder::RecordNow(const std::vector<size_t>& indices,
                              const std::vector<batch::DeviceResult>& results,
                              std::string& error) {
  std::vector<ResultRecord> records;
  records.reserve(indices.size());
  for (size_t index : indices) records.push_back(RecordOf(m_devices[index], results[index], m_job));
  return m_inventory.RecordResults(m_run, records, error);
}

bool BatchRecorder::End(std::string& error) {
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
  ResultRecord record = RecordOf(m_devices[index], result, m_job);
  {
    std::unique_lock lock(m_mutex);
    m_pending.push_back(std::move(record));
    const std::uint64_t mine = ++m_queued;
    while (m_committed < mine) {
      if (m_committing) {
        m_committedChanged.wait(lock);
        continue;
      }
      // This worker commits every result waiting, its own among them.
      m_committing = true;
      std::vector<ResultRecord> group;
      group.swap(m_pending);
      const std::uint64_t last = m_queued;
      lock.unlock();
      std::string error;
      const bool recorded = m_inventory.RecordResults(m_run, group, error);
      lock.lock();
      if (!recorded && m_error.empty()) m_error = m_inventory.Path() + ": " + error;
      m_committed = last;
      m_committing = false;
      m_committedChanged.notify_all();
    }
  }
  if (m_next) m_next->DeviceFinished(index, result);
}

std::u16string AtVersionMessage(const std::u16string& version) { return u"已是版本 " + version; }

void SkipDevicesAtVersion(const std::vector<batch::Device>& devices,
                          const std::map<std::uint32_t, std::string>& versions,
                          const std::u16string& version, std::vector<batch::DeviceResult>& results,
                          std::vector<size_t>& toRun, std::vector<size_t>& skipped) {
  const std::string wanted = ToUtf8(version);
  std::vector<size_t> remaining;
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
  entries.clear();
  for (const ResultRecord& result : results) {
    batch::ReportEntry entry;
    entry.reportRow = result.row;
    entry.addressParsed = result.address.has_value();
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
