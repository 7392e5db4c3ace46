// The batch report: one row per list entry, in list order, with what
// became of the device. Written as .csv (UTF-8 with a byte-order mark, so
// Excel opens it) or .xlsx (the common table writer: one sheet, text cells);
// either is read back for --only-failed through the common table reader.
// The .csv, which scripts read, is headed
//
//   row,number,name,ip,outcome,message,attempts,seconds
//
// and the .xlsx, which people open, has the same columns headed
// 序号,编号,名称,IP,结果,信息,尝试次数,秒; either header is read in either
// kind of file (a spreadsheet may save one as the other).
//
// outcome is ok, failed, cancelled, unconfirmed, skipped or not-run. A text cell that begins with
// '=', '+', '-' or '@' is written with a leading "'", so a spreadsheet never
// runs it as a formula.
//
// ReportFile is the report of a running batch: checked and locked before
// the list is read, each result journalled as it arrives (journal.h), and
// the report written once, from the results the journal took, at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/file_lock.h"

#include "moravel/batch/device_list.h"

namespace moravel::batch {

// kUnconfirmed: an upgrade whose package reached the device, but whose
// return (a version answer after the restart) was not seen; it is not ok,
// and running it again must not send the package again.
// kSkipped: left alone because it already was where the batch would take
// it (at the version a rollout brings); counts as ok.
enum class Outcome { kNotRun, kOk, kFailed, kCancelled, kUnconfirmed, kSkipped };

// "not-run", "ok", "failed", "cancelled", "unconfirmed", "skipped".
const char* OutcomeName(Outcome outcome);
// The outcome a name stands for; false for any other text.
bool ParseOutcome(std::string_view text, Outcome& outcome);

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

// True when both name one existing file, after following links (a hard
// link is the same file too). A report must never be written over the list
// or the earlier report it was made from.
bool NamesSameFile(const std::string& a, const std::string& b);

// Whether a report can be written at `path` before any work is done: a
// .csv or .xlsx name, not a folder or other non-file, and a folder that
// exists and takes a trial temporary file (made and removed again). False
// with the reason; nothing is left behind either way.
bool CheckReportTarget(const std::string& path, std::string& error);

// "<report>.lock": the lock file of the batch writing a report. The report
// itself is replaced by rename, so it cannot carry the lock.
std::string ReportLockPathFor(const std::string& reportPath);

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

// What --only-failed reads: the report's journal when one is there and is
// not older than the report (a batch that was killed before it could write
// its report), else the report. `readFrom` names the file read. Refused
// while a batch still holds the report's lock: its devices are not done.
bool ReadEarlierResults(const std::string& reportPath, std::vector<ReportEntry>& entries,
                        std::string& readFrom, std::string& error);

// Applies an earlier report to a list for --only-failed: the result of every
// device the report marks ok or skipped is taken over (and the device is not run);
// every other device is to run, an unconfirmed one starting from its
// unconfirmed result (see workflow_job.h). False when the report names an
// address that is not in the list.
bool ApplyEarlierReport(const std::vector<Device>& devices,
                        const std::vector<ReportEntry>& entries,
                        std::vector<DeviceResult>& results, std::vector<size_t>& toRun,
                        std::string& error);

class ResultJournal;

// The report of one running batch. Opened before anything else is done,
// the list not yet read: the target is checked (CheckReportTarget) and the
// lock beside it taken (a second batch on the same report is refused), so a
// report that cannot be written costs no time. Start, before the first
// device, starts the journal; each result is journalled as it arrives;
// Write makes the report from the batch's results at the end and then
// removes the journal. The lock is held until the ReportFile goes.
//
// The results are the batch's own, handed in at Start and Write; the
// ReportFile keeps no copy of them (a million devices' results are 56 MB).
class ReportFile {
 public:
  explicit ReportFile(std::string path);
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // False with the reason when the report cannot be written or another
  // batch holds it; nothing is then changed on disk but the lock file.
  bool Open(std::string& error);
  // Starts the journal from `start` (not-run rows, or those taken over from
  // an earlier report). The devices must outlive the ReportFile. False with
  // the reason when the journal cannot be made; the lock is then let go.
  bool Start(const std::vector<Device>& devices, const std::vector<DeviceResult>& start,
             std::string& error);
  // Any thread; the result is in the journal when this returns.
  void Update(size_t index, const DeviceResult& result);
  // The first journal write that failed, empty while all went well.
  std::string JournalError() const;
  // Writes the report of `results` (every device's, in list order: the
  // start with every Update applied) atomically. False with `error` when it
  // could not be written: the journal then stays for --only-failed.
  bool Write(const std::vector<DeviceResult>& results, std::string& error);

 private:
  std::string m_path;
  const std::vector<Device>* m_devices = nullptr;
  common::FileLock m_lock;
  std::unique_ptr<ResultJournal> m_journal;
  mutable std::mutex m_mutex;  // guards the members below
  std::string m_journalError;
};

}  // namespace moravel::batch
