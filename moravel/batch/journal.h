// The batch journal: beside a report (REPORT.journal), one line per device
// appended the moment the device's outcome is known, before anything shows
// it. A batch that is killed has no chance to write its report; the journal
// still holds every outcome that was printed, so --only-failed never sends a
// finished reset or upgrade a second time. The report is made from the
// journal's results when the batch ends, and the journal then goes.
//
// Layout: UTF-8 text, lines ended by "\n".
//
//   moravel-batch-journal<TAB>1
//   INDEX<TAB>ROW<TAB>ADDRESS<TAB>OUTCOME<TAB>ATTEMPTS<TAB>SECONDS<TAB>MESSAGE
//   ...
//
// INDEX is the device's place in the list (from 0), ROW its row as the
// report shows it, ADDRESS the dotted address or "-" when the row named
// none, OUTCOME as in the report, SECONDS with three decimals. In MESSAGE a
// backslash, tab, line feed and carriage return are written "\\", "\t",
// "\n" and "\r", so a record is always one line. A last line without its
// "\n" is a record cut off by the kill and is not read; a later record of
// one INDEX replaces an earlier one.
//
// The journal is created whole (header and the results taken over from an
// earlier report) through the atomic writer and only then appended to:
// an append-only file is the point, so the records themselves do not go
// through a temporary. Each record reaches the operating system before
// Append returns; a power loss is not covered.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "moravel/batch/device_list.h"
#include "moravel/batch/report.h"

namespace moravel::batch {

// "<report>.journal".
std::string JournalPathFor(const std::string& reportPath);

// One record, with its "\n".
std::string FormatJournalRecord(size_t index, const Device& device, const DeviceResult& result);

class ResultJournal {
 public:
  ResultJournal() = default;
  ~ResultJournal();
  ResultJournal(const ResultJournal&) = delete;
  ResultJournal& operator=(const ResultJournal&) = delete;

  // Replaces any journal at `path` by one holding the header and a record
  // for every device whose result is not not-run (those taken over from an
  // earlier report), and keeps it open for Append.
  bool Create(const std::string& path, const std::vector<Device>& devices,
              const std::vector<DeviceResult>& results, std::string& error);
  // Any thread: records are appended whole, one at a time.
  bool Append(size_t index, const Device& device, const DeviceResult& result, std::string& error);
  // Closes and deletes the file (after the report holding its results was written).
  bool Remove(std::string& error);
  void Close();

 private:
  std::mutex m_mutex;  // guards the members below
  std::string m_path;
  std::FILE* m_file = nullptr;
};

// Reads a journal the way --only-failed reads a report: one entry per
// device recorded (reportRow: the record's line). False with the file, line
// and reason when a whole line is not a record.
bool ReadJournal(const std::string& path, std::vector<ReportEntry>& entries, std::string& error);

}  // namespace moravel::batch
