// The batch report: one row per list entry, in list order, with what
// became of the device. Written as .csv (UTF-8 with a byte-order mark, so
// Excel opens it) or .xlsx (the common table writer: one sheet, text cells);
// either is read back for --only-failed through the common table reader.
//
//   row,number,name,ip,outcome,message,attempts,seconds
//
// outcome is ok, failed, cancelled, unconfirmed or not-run. A text cell that begins with
// '=', '+', '-' or '@' is written with a leading "'", so a spreadsheet never
// runs it as a formula.
//
// ReportFile keeps a report on disk while a batch runs: results arrive from
// the worker threads, and each write replaces the file atomically, so a run
// that is killed leaves the report of what was done.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "moravel/batch/device_list.h"

namespace moravel::batch {

// kUnconfirmed: an upgrade whose package reached the device, but whose
// return (a version answer after the restart) was not seen; it is not ok,
// and running it again must not send the package again.
enum class Outcome { kNotRun, kOk, kFailed, kCancelled, kUnconfirmed };

// "not-run", "ok", "failed", "cancelled", "unconfirmed".
const char* OutcomeName(Outcome outcome);

struct DeviceResult {
  Outcome outcome = Outcome::kNotRun;
  std::u16string message;  // the device's message(s); for version, the version text
  int attempts = 0;
  double seconds = 0;      // from the first attempt's start to the last one's end
};

// The cell as written: with a leading "'" when it begins with = + - @.
std::string FormulaSafe(std::string cell);

// The whole .csv report: byte-order mark, header, one CRLF-ended row per device.
std::string FormatCsvReport(const std::vector<Device>& devices,
                            const std::vector<DeviceResult>& results);

// True when the report's format (by extension: .csv or .xlsx) can be written.
bool IsReportPath(const std::string& path, std::string& error);

// Writes the report atomically; on failure `error` says why and an earlier
// report stays as it was.
bool WriteReport(const std::string& path, const std::vector<Device>& devices,
                 const std::vector<DeviceResult>& results, std::string& error);

// One row of an earlier report, as --only-failed needs it.
struct ReportEntry {
  int reportRow = 0;  // its line in the report (the header is line 1)
  // A row whose IP cell was no address (the job refused it) names no device.
  bool addressParsed = false;
  std::uint32_t address = 0;
  DeviceResult result;
};

// Reads an earlier report. False with the file, line and reason when it is
// not a report of ours (header, columns, outcome, address).
bool ReadReport(const std::string& path, std::vector<ReportEntry>& entries, std::string& error);

// Applies an earlier report to a list for --only-failed: the result of every
// device the report marks ok is taken over (and the device is not run);
// every other device is to run, an unconfirmed one starting from its
// unconfirmed result (see workflow_job.h). False when the report names an
// address that is not in the list.
bool ApplyEarlierReport(const std::vector<Device>& devices,
                        const std::vector<ReportEntry>& entries,
                        std::vector<DeviceResult>& results, std::vector<size_t>& toRun,
                        std::string& error);

class ReportFile {
 public:
  // The devices must outlive the ReportFile; `results` is the starting state
  // (not-run rows, or those taken over from an earlier report).
  ReportFile(std::string path, const std::vector<Device>& devices,
             std::vector<DeviceResult> results);
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // Any thread.
  void Update(size_t index, const DeviceResult& result);
  // One thread at a time (a batch's monitor, then its end).
  // Writes when something changed since the last write and at least
  // `interval` has passed since it (zero: now). False with `error` when
  // the write failed; the next call tries again.
  bool WriteIfChanged(std::chrono::milliseconds interval, std::string& error);

 private:
  std::string m_path;
  const std::vector<Device>& m_devices;
  std::mutex m_mutex;  // guards the members below
  std::vector<DeviceResult> m_results;
  bool m_changed = true;
  std::chrono::steady_clock::time_point m_lastWrite{};
};

}  // namespace moravel::batch
