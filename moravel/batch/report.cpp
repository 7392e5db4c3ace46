/*
 * Turns a batch's devices and results into .csv or .xlsx cells, and reads such a file back so that
 * a later run can leave finished devices alone. ReportFile drives the writing in the order Open,
 * Start, Update per result, then Write, which hands over to WriteReport. Reading starts at
 * ReadEarlierResults, which picks the journal or the report; the entries it fills are what
 * ApplyEarlierReport takes. Writing and reading share the column order of kHeader and the words of
 * OutcomeName. Devices and results are parallel vectors matched by index, so the results must
 * cover every device.
 */
#include "moravel/batch/report.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string_view>

#include "common/platform/atomic_file.h"
#include "common/platform/file_open.h"
#include "moravel/batch/journal.h"
#include "common/workbook/csv_writer.h"
#include "common/workbook/soffice_converter.h"
#include "common/workbook/table_file.h"
#include "common/workbook/workbook_kind.h"
#include "common/workbook/xlsx_table_writer.h"
#include "moravel/link/address_list.h"
#include "moravel/link/utf8_text.h"

namespace moravel::batch {
namespace {

constexpr const char* kHeader[] = {"row",     "number",  "name",     "ip",
                                   "outcome", "message", "attempts", "seconds"};
constexpr size_t kColumns = std::size(kHeader);
// The same columns, in the same order, as the .xlsx heads them.
constexpr const char* kXlsxHeader[] = {"序号", "编号", "名称", "IP",
                                       "结果", "信息", "尝试次数", "秒"};
static_assert(std::size(kXlsxHeader) == kColumns, "both headers name every column");

// The column headed `name`, kColumns when none is. The indices below are
// taken from kHeader itself, so a renamed header stops the build rather
// than turning a number column into text or reading the wrong cell.
consteval size_t Column(std::string_view name) {
  for (size_t c = 0; c < kColumns; ++c) {
    if (kHeader[c] == name) return c;
  }
  return kColumns;
}
constexpr size_t kRowColumn = Column("row");
constexpr size_t kIpColumn = Column("ip");
constexpr size_t kOutcomeColumn = Column("outcome");
constexpr size_t kMessageColumn = Column("message");
constexpr size_t kAttemptsColumn = Column("attempts");
constexpr size_t kSecondsColumn = Column("seconds");
// Column gives 8, the size of kHeader, for a name it does not find, and that would index past the
// end of a row. As headed now, row is 0, ip 3, outcome 4, message 5, attempts 6 and seconds 7.
static_assert(std::ranges::none_of(std::array{kRowColumn, kIpColumn, kOutcomeColumn, kMessageColumn,
                                              kAttemptsColumn, kSecondsColumn},
                                   [](size_t c) { return c == kColumns; }),
              "a column the report writes or reads is missing from kHeader");
// The columns an .xlsx report holds as numbers; every other cell is text.
constexpr size_t kNumberColumns[] = {kRowColumn, kAttemptsColumn, kSecondsColumn};

// One decimal is all the report keeps: 12.34 is written as "12.3", and that is what a later run
// reads back.
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

// The cell as a spreadsheet showed it: without the "'" FormulaSafe added.
std::string Unprotect(const std::string& cell) {
  // The size test comes first so that cell[1] exists. "'-5" becomes "-5", while "'" alone and
  // "'abc" stay as they are, since FormulaSafe would not have made them.
  if (cell.size() >= 2 && cell[0] == '\'' && std::string_view("=+-@").find(cell[1]) != std::string_view::npos) {
    return cell.substr(1);
  }
  return cell;
}

}  // namespace

// Compares against OutcomeName itself, so the two directions cannot disagree on a word. An outcome
// left out of this list would still be written but refused by ReadReport. On false, `outcome` is
// untouched.
bool ParseOutcome(std::string_view text, Outcome& outcome) {
  for (Outcome o : {Outcome::kNotRun, Outcome::kOk, Outcome::kFailed, Outcome::kCancelled,
                    Outcome::kUnconfirmed, Outcome::kSkipped}) {
    if (text == OutcomeName(o)) {
      outcome = o;
      return true;
    }
  }
  return false;
}

const char* OutcomeName(Outcome outcome) {
  // Without a default case a compiler can warn when a new outcome has no name. These words are
  // also the file format: changing one makes earlier reports unreadable.
  switch (outcome) {
    case Outcome::kOk: return "ok";
    case Outcome::kFailed: return "failed";
    case Outcome::kCancelled: return "cancelled";
    case Outcome::kUnconfirmed: return "unconfirmed";
    case Outcome::kSkipped: return "skipped";
    case Outcome::kNotRun: break;
  }
  return "not-run";
}

std::string FormulaSafe(std::string cell) {
  // The empty test guards cell[0]. "=1+2" becomes "'=1+2"; ReadReport takes the quote off again
  // through Unprotect.
  if (!cell.empty() && std::string_view("=+-@").find(cell[0]) != std::string_view::npos) {
    cell.insert(cell.begin(), '\'');
  }
  return cell;
}

namespace {

// The report's cells, header first, as they are written (UTF-8).
using ReportRows = std::vector<std::vector<std::string>>;

// One device's cells as they are written.
std::vector<std::string> ReportRow(const Device& device, const DeviceResult& result) {
  // The cells must stand in the order of kHeader, because readers find them by index. Text from
  // the list or a device passes through FormulaSafe; the outcome is one of the fixed words of
  // OutcomeName and needs no quote.
  return {std::to_string(device.row), FormulaSafe(ToUtf8(device.number)),
          FormulaSafe(ToUtf8(device.name)), FormulaSafe(ToUtf8(device.ip)),
          OutcomeName(result.outcome), FormulaSafe(ToUtf8(result.message)),
          std::to_string(result.attempts), Seconds(result.seconds)};
}

ReportRows MakeReportRows(const std::vector<Device>& devices,
                          const std::vector<DeviceResult>& results) {
  ReportRows rows;
  rows.emplace_back(std::begin(kHeader), std::end(kHeader));
  // results[i] is read without a bounds check, so there must be a result for each device, not-run
  // ones included.
  for (size_t i = 0; i < devices.size(); ++i) rows.push_back(ReportRow(devices[i], results[i]));
  return rows;
}

void AppendCsvRow(std::string& out, const std::vector<std::string>& row) {
  for (size_t c = 0; c < row.size(); ++c) {
    // The comma goes in front of every field but the first, so a row never ends in one, which
    // would read back as a ninth, empty cell.
    if (c) out += ',';
    workbook::AppendCsvField(out, row[c]);
  }
  out += "\r\n";
}

// Row by row into the atomic file: a million devices' report is never
// held whole in memory.
bool WriteCsvReport(const std::string& path, const std::vector<Device>& devices,
                    const std::vector<DeviceResult>& results, std::string& error) {
  common::AtomicFile file(common::PathFromUtf8(path));
  std::string chunk = "\xEF\xBB\xBF";
  AppendCsvRow(chunk, std::vector<std::string>(std::begin(kHeader), std::end(kHeader)));
  // When Open fails the loop is skipped and the error is taken from the file at the end, the same
  // way as for a failed Write or Commit.
  bool ok = file.Open();
  for (size_t i = 0; ok && i < devices.size(); ++i) {
    AppendCsvRow(chunk, ReportRow(devices[i], results[i]));
    // The buffer is flushed once it reaches 65536 bytes, so it holds at most that plus part of one
    // row, and the file is not written to for every device.
    if (chunk.size() >= 64 * 1024) {
      ok = file.Write(chunk);
      chunk.clear();
    }
  }
  // Writes what is left below the flush size, which for an empty list is just the mark and the
  // header. Commit comes last, so a report that was only partly written never takes the place of
  // an earlier one.
  if (ok && file.Write(chunk) && file.Commit()) return true;
  error = file.Error();
  return false;
}

// One sheet named "report"; the number columns as numbers, every other
// cell text.
bool WriteXlsxReport(const std::string& path, const ReportRows& rows, std::string& error) {
  std::vector<std::u16string> header;
  for (const char* cell : kXlsxHeader) header.push_back(FromUtf8(cell));
  std::vector<std::vector<std::u16string>> body;
  // Relies on rows holding at least the header, as MakeReportRows guarantees; with no rows the
  // unsigned subtraction would wrap round. The loop starts at 1 because kXlsxHeader stands in for
  // the English header in rows[0].
  body.reserve(rows.size() - 1);
  for (size_t r = 1; r < rows.size(); ++r) {
    std::vector<std::u16string>& cells = body.emplace_back();
    for (const std::string& cell : rows[r]) cells.push_back(FromUtf8(cell));
  }
  std::vector<bool> numberColumns(header.size(), false);
  // Marks by index, so columns 0, 6 and 7 become numbers. A device number such as "007" stays text
  // and keeps its zeros.
  for (size_t c : kNumberColumns) numberColumns[c] = true;
  return workbook::WriteXlsxTable(path, u"report", header, body, error, numberColumns);
}

}  // namespace

std::string FormatCsvReport(const std::vector<Device>& devices,
                            const std::vector<DeviceResult>& results) {
  std::string out = "\xEF\xBB\xBF";
  // Gives the same bytes as WriteCsvReport, since both use ReportRow and AppendCsvRow, but holds
  // every row and the whole text in memory.
  for (const std::vector<std::string>& row : MakeReportRows(devices, results)) AppendCsvRow(out, row);
  return out;
}

bool IsReportPath(const std::string& path, std::string& error) {
  const workbook::WorkbookKind kind = workbook::WorkbookKindOf(path);
  if (kind == workbook::WorkbookKind::kCsv || kind == workbook::WorkbookKind::kXlsx) return true;
  error = path + ": a report is a .csv or .xlsx file";
  return false;
}

bool NamesSameFile(const std::string& a, const std::string& b) {
  std::error_code failure;
  // The error_code overload reports a missing file through `failure` instead of throwing, so a
  // report that does not exist yet simply is not the same file.
  return std::filesystem::equivalent(common::PathFromUtf8(a), common::PathFromUtf8(b), failure) &&
         !failure;
}

bool CheckReportTarget(const std::string& path, std::string& error) {
  if (!IsReportPath(path, error)) return false;
  const std::filesystem::path target = common::PathFromUtf8(path);
  std::error_code failure;
  // status follows links, so a link to a folder is refused as a folder. A path that does not exist
  // yet passes both tests below, which is the usual case for a new report.
  const std::filesystem::file_status status = std::filesystem::status(target, failure);
  if (std::filesystem::is_directory(status)) {
    error = path + ": is a folder, not a file";
    return false;
  }
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    error = path + ": not a file";
    return false;
  }
  const std::filesystem::path folder = target.parent_path();
  // A bare name such as "report.csv" has an empty parent path and means the current folder, so
  // there is nothing to check.
  if (!folder.empty() && !std::filesystem::is_directory(folder, failure)) {
    error = path + ": " + common::Utf8FromPath(folder) +
            (std::filesystem::exists(folder, failure) ? " is not a folder" : ": no such folder");
    return false;
  }
  // The very step the report's write will take: a temporary beside it.
  common::AtomicFile trial(target);
  if (!trial.Open()) {
    error = path + ": cannot be written: " + trial.Error();
    return false;
  }
  // Abandoned rather than committed: a commit here would replace an earlier report with an empty
  // file.
  trial.Abandon();
  return true;
}

// ReportFile::Open and ReadEarlierResults both take the name from here; they must agree on it, or
// a reader would not notice a running batch.
std::string ReportLockPathFor(const std::string& reportPath) { return reportPath + ".lock"; }

bool WriteReport(const std::string& path, const std::vector<Device>& devices,
                 const std::vector<DeviceResult>& results, std::string& error) {
  if (!IsReportPath(path, error)) return false;
  // The .xlsx way builds all rows in memory first, while the .csv way makes them one at a time.
  if (workbook::WorkbookKindOf(path) == workbook::WorkbookKind::kXlsx) {
    return WriteXlsxReport(path, MakeReportRows(devices, results), error);
  }
  return WriteCsvReport(path, devices, results, error);
}

bool ReadReport(const std::string& path, std::vector<ReportEntry>& entries, std::string& error) {
  // Cleared before any check, so old entries never mix with new ones. When a later row is refused,
  // the rows before it are already in `entries`; use them only on true.
  entries.clear();
  if (!IsReportPath(path, error)) return false;
  std::error_code missing;
  if (!std::filesystem::is_regular_file(common::PathFromUtf8(path), missing)) {
    error = path + ": cannot be read";
    return false;
  }
  // The one table reader: a .csv as written here, an .xlsx from here or as
  // a spreadsheet saved it again.
  workbook::TempFolder temporary;
  workbook::TableRows table;
  const workbook::WorkbookStatus status = workbook::ReadTableFile(
      path, static_cast<int>(kColumns),
      workbook::WorkbookTools{workbook::kDefaultConverterProgram, &temporary}, table);
  if (!status.ok()) {
    error = path + ": " + ToUtf8(status.message);
    return false;
  }
  std::vector<std::vector<std::string>> rows;
  // Cells are turned to UTF-8 because the headers and outcome names they are compared with are
  // UTF-8. rows keeps the indices of table.rows, which the line numbers below depend on.
  for (size_t r = 0; r < table.rows.size(); ++r) {
    std::vector<std::string> cells;
    for (size_t c = 0; c < table.rows[r].cellCount; ++c) cells.push_back(ToUtf8(table.Cell(r, c)));
    rows.push_back(std::move(cells));
  }
  const auto isHeader = [&](const auto& header) {
    // The size is compared first so that no index runs past the row. The caller must have ruled
    // out an empty table, since rows[0] is read at once.
    bool same = rows[0].size() == kColumns;
    for (size_t c = 0; same && c < kColumns; ++c) same = rows[0][c] == header[c];
    return same;
  };
  // The order of the tests matters: rows.empty() guards both rows[0] and table.rows[0]. The row
  // number must be 1, so a header found further down does not count.
  const bool headerOk = !rows.empty() && table.rows[0].number == 1 &&
                        (isHeader(kHeader) || isHeader(kXlsxHeader));
  if (!headerOk) {
    error = path + ": line 1 is not the header of a batch report";
    return false;
  }
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string>& cells = rows[i];
    const std::string where = path + ": line " + std::to_string(table.rows[i].line) + ": ";
    if (cells.size() != kColumns) {
      error = where + "has " + std::to_string(cells.size()) + " cells, not " + std::to_string(kColumns);
      return false;
    }
    ReportEntry entry;
    entry.reportRow = table.rows[i].line;
    // A cell that is no address does not refuse the report: the row is kept with addressParsed
    // false, and ApplyEarlierReport passes over it.
    entry.addressParsed = ParseDottedAddress(Unprotect(cells[kIpColumn]), entry.address);
    if (!ParseOutcome(cells[kOutcomeColumn], entry.result.outcome)) {
      error = where + "'" + cells[kOutcomeColumn] + "' is not an outcome";
      return false;
    }
    entry.result.message = FromUtf8(Unprotect(cells[kMessageColumn]));
    entry.result.attempts = std::atoi(cells[kAttemptsColumn].c_str());
    entry.result.seconds = std::atof(cells[kSecondsColumn].c_str());
    entries.push_back(std::move(entry));
  }
  return true;
}

bool ReadEarlierResults(const std::string& reportPath, std::vector<ReportEntry>& entries,
                        std::string& readFrom, std::string& error) {
  // Set before the checks, so the caller has a file to name even when the reading is refused.
  readFrom = reportPath;
  if (!IsReportPath(reportPath, error)) return false;
  // Only a lock file that is there already: reading a report must not leave
  // files beside it.
  const std::filesystem::path lockPath = common::PathFromUtf8(ReportLockPathFor(reportPath));
  std::error_code failure;
  if (std::filesystem::is_regular_file(lockPath, failure)) {
    common::FileLock lock;
    // A wait of zero asks only whether a batch holds the lock now. The lock is local to this
    // block, so it is let go before the reading starts.
    if (lock.Lock(lockPath, std::chrono::milliseconds(0)) == common::LockStatus::kBusy) {
      error = reportPath + ": a batch is still writing this report (" +
              common::Utf8FromPath(lockPath) + "); let it end first";
      return false;
    }
  }
  const std::string journalPath = JournalPathFor(reportPath);
  const std::filesystem::path journal = common::PathFromUtf8(journalPath);
  const std::filesystem::path report = common::PathFromUtf8(reportPath);
  if (std::filesystem::is_regular_file(journal, failure)) {
    std::error_code reportMissing;
    const auto reportTime = std::filesystem::last_write_time(report, reportMissing);
    const auto journalTime = std::filesystem::last_write_time(journal, failure);
    // Equal times count for the journal, as file times can be too coarse to tell the two apart. A
    // journal of 10:05 beside a report of 09:00 is read; once a report of 10:06 is written, the
    // report is. With no report at all the journal is read, and if the journal's own time cannot
    // be had, the report is.
    if (!failure && (reportMissing || journalTime >= reportTime)) {
      readFrom = journalPath;
      return ReadJournal(journalPath, entries, error);
    }
  }
  return ReadReport(reportPath, entries, error);
}

bool ApplyEarlierReport(const std::vector<Device>& devices,
                        const std::vector<ReportEntry>& entries,
                        std::vector<DeviceResult>& results, std::vector<size_t>& toRun,
                        std::string& error) {
  std::map<std::uint32_t, size_t> indexOf;
  for (size_t i = 0; i < devices.size(); ++i) {
    // emplace keeps the first index when an address is listed twice. Devices without a parsed
    // address are left out and so always run.
    if (devices[i].addressParsed) indexOf.emplace(devices[i].address, i);
  }
  // Every device starts as not-run; failed and cancelled entries leave it so, which drops their
  // old message and attempts.
  results.assign(devices.size(), DeviceResult{});
  std::vector<bool> done(devices.size(), false);
  for (const ReportEntry& entry : entries) {
    if (!entry.addressParsed) continue;
    const auto it = indexOf.find(entry.address);
    if (it == indexOf.end()) {
      error = "line " + std::to_string(entry.reportRow) + " names " +
              FormatDottedAddress(entry.address) + ", which is not in the list";
      return false;
    }
    // An unconfirmed device runs again but starts from its result: the job
    // then only confirms it, and a stop before that leaves it unconfirmed
    // rather than not-run, which a later run would send the package to.
    const bool finished =
        entry.result.outcome == Outcome::kOk || entry.result.outcome == Outcome::kSkipped;
    if (finished || entry.result.outcome == Outcome::kUnconfirmed) {
      results[it->second] = entry.result;
    }
    if (finished) done[it->second] = true;
  }
  toRun.clear();
  // toRun is in list order. For four devices whose entries say ok, failed, unconfirmed and skipped
  // it becomes {1, 2}; results[1] is then not-run and results[2] unconfirmed.
  for (size_t i = 0; i < devices.size(); ++i) {
    if (!done[i]) toRun.push_back(i);
  }
  return true;
}

ReportFile::ReportFile(std::string path) : m_path(std::move(path)) {}

// Defined here, where journal.h is included, because the unique_ptr needs the complete
// ResultJournal to delete it and the header only declares that class.
ReportFile::~ReportFile() = default;

bool ReportFile::Open(std::string& error) {
  if (!CheckReportTarget(m_path, error)) return false;
  const std::string lockPath = ReportLockPathFor(m_path);
  // A wait of zero refuses a second batch at once instead of queueing it behind the first.
  switch (m_lock.Lock(common::PathFromUtf8(lockPath), std::chrono::milliseconds(0))) {
    case common::LockStatus::kLocked: return true;
    case common::LockStatus::kBusy:
      error = m_path + ": another batch is writing this report (" + lockPath + ")";
      return false;
    case common::LockStatus::kFailed:
      error = m_path + ": cannot be locked: " + m_lock.Error();
      return false;
  }
  return false;
}

bool ReportFile::Start(const std::vector<Device>& devices, const std::vector<DeviceResult>& start,
                       std::string& error) {
  auto journal = std::make_unique<ResultJournal>();
  std::lock_guard lock(m_mutex);
  // The journal is made in a local and kept only on success, so after a failed Start m_devices is
  // still null and Write refuses. The lock is given up so that another batch can use this report.
  if (!journal->Create(JournalPathFor(m_path), devices, start, error)) {
    m_lock.Unlock();
    return false;
  }
  m_devices = &devices;
  m_journal = std::move(journal);
  return true;
}

void ReportFile::Update(size_t index, const DeviceResult& result) {
  std::lock_guard lock(m_mutex);
  std::string error;
  // A failed append does not stop the batch; only the first error is kept, for JournalError.
  // Before Start there is no journal and the call does nothing. `index` must be the device's place
  // in the list given to Start.
  if (m_journal && !m_journal->Append(index, (*m_devices)[index], result, error) &&
      m_journalError.empty()) {
    m_journalError = error;
  }
}

std::string ReportFile::JournalError() const {
  std::lock_guard lock(m_mutex);
  return m_journalError;
}

bool ReportFile::Write(const std::vector<DeviceResult>& results, std::string& error) {
  // Held for the whole write, so no Update can append while the report is made and its journal
  // removed.
  std::lock_guard lock(m_mutex);
  if (m_devices == nullptr) {
    error = m_path + ": the batch never started";
    return false;
  }
  // Returns before the journal is removed, so a failed write leaves the results on disk there.
  if (!WriteReport(m_path, *m_devices, results, error)) return false;
  // The report holds every result now; a journal that cannot be removed is
  // older than the report, so --only-failed reads the report anyway.
  std::string ignored;
  if (m_journal) m_journal->Remove(ignored);
  return true;
}

}  // namespace moravel::batch
