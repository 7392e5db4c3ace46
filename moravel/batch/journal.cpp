/*
 * Keeps the results of a running batch on disk and reads them back. Create writes the header and
 * the results already known as a complete file, then opens it for appending; Append adds one
 * flushed record at a time, and Remove closes and deletes the file. The open handle and the path
 * are shared state under one mutex, which each of these methods takes itself. ReadJournal splits
 * the file into lines and has each parsed by rules that mirror FormatJournalRecord, so a change to
 * the record format must be made on both sides.
 */
#include "moravel/batch/journal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>

#include "common/platform/atomic_file.h"
#include "common/platform/escaped_field.h"
#include "common/platform/file_open.h"
#include "moravel/link/address_list.h"
#include "moravel/link/utf8_text.h"

namespace moravel::batch {
namespace {

constexpr std::string_view kJournalHeader = "moravel-batch-journal\t1\n";
// Must equal the number of fields FormatJournalRecord writes; ParseRecord refuses any other count.
constexpr size_t kRecordFields = 7;

// Empty fields are kept, so a line with n tabs gives n + 1 fields and an empty message still
// counts as the seventh. The views point into the line and must not outlive it.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// Digits only, so a sign or a space is refused. At most 18 digits are taken, and the largest such
// number, 999999999999999999, fits in a long long, so the sum cannot overflow before the range is
// checked.
bool ParseWhole(std::string_view text, long long low, long long high, long long& value) {
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= low && value <= high;
}

// The character check keeps out forms strtod would accept, such as "1e5", "inf" or leading spaces.
// The end pointer then refuses what strtod reads only in part: "1.2.3" stops at the second point.
bool ParseSeconds(std::string_view text, double& seconds) {
  const std::string copy(text);
  if (copy.empty() || copy.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but never clears it, so an old value would make a good
  // number fail.
  errno = 0;
  seconds = std::strtod(copy.c_str(), &end);
  return errno == 0 && *end == '\0';
}

// One whole line (without its "\n") as an entry; the index goes to `index`.
bool ParseRecord(std::string_view line, long long& index, ReportEntry& entry, std::string& reason) {
  const std::vector<std::string_view> fields = SplitTabs(line);
  if (fields.size() != kRecordFields) {
    reason = "has " + std::to_string(fields.size()) + " fields, not " + std::to_string(kRecordFields);
    return false;
  }
  long long row = 0;
  long long attempts = 0;
  if (!ParseWhole(fields[0], 0, 1LL << 40, index)) {
    reason = "'" + std::string(fields[0]) + "' is not a list index";
    return false;
  }
  // The row is checked but not stored in the entry; ReadJournal identifies a record by its index
  // alone.
  if (!ParseWhole(fields[1], 0, 1LL << 40, row)) {
    reason = "'" + std::string(fields[1]) + "' is not a row";
    return false;
  }
  if (fields[2] != "-") {
    if (!ParseDottedAddress(fields[2], entry.address)) {
      reason = "'" + std::string(fields[2]) + "' is not an address";
      return false;
    }
    entry.addressParsed = true;
  }
  if (!ParseOutcome(fields[3], entry.result.outcome)) {
    reason = "'" + std::string(fields[3]) + "' is not an outcome";
    return false;
  }
  if (!ParseWhole(fields[4], 0, 1 << 30, attempts)) {
    reason = "'" + std::string(fields[4]) + "' is not a number of attempts";
    return false;
  }
  // The limit of 1 << 30 above lets the count fit an int.
  entry.result.attempts = static_cast<int>(attempts);
  if (!ParseSeconds(fields[5], entry.result.seconds)) {
    reason = "'" + std::string(fields[5]) + "' is not a number of seconds";
    return false;
  }
  std::string message;
  if (!common::UnescapeField(fields[6], message)) {
    reason = "the message holds a backslash that is no escape";
    return false;
  }
  entry.result.message = FromUtf8(message);
  return true;
}

}  // namespace

std::string JournalPathFor(const std::string& reportPath) { return reportPath + ".journal"; }

std::string FormatJournalRecord(size_t index, const Device& device, const DeviceResult& result) {
  char seconds[48];
  // Negative seconds, rows and attempts are written as 0, because the reader takes no minus sign
  // and one such field would make it refuse the whole journal.
  std::snprintf(seconds, sizeof seconds, "%.3f", result.seconds < 0 ? 0.0 : result.seconds);
  std::string line = std::to_string(index);
  line += '\t';
  line += std::to_string(device.row < 0 ? 0 : device.row);
  line += '\t';
  line += device.addressParsed ? FormatDottedAddress(device.address) : std::string("-");
  line += '\t';
  line += OutcomeName(result.outcome);
  line += '\t';
  line += std::to_string(result.attempts < 0 ? 0 : result.attempts);
  line += '\t';
  line += seconds;
  line += '\t';
  // Escaping keeps a tab in the message from adding an eighth field and a line feed from ending
  // the record early.
  line += common::EscapeField(ToUtf8(result.message));
  line += '\n';
  return line;
}

ResultJournal::~ResultJournal() { Close(); }

bool ResultJournal::Create(const std::string& path, const std::vector<Device>& devices,
                           const std::vector<DeviceResult>& results, std::string& error) {
  // Done before the mutex is taken below, since Close locks it too. If a later step fails, no file
  // is open and Append reports that.
  Close();
  std::string start(kJournalHeader);
  for (size_t i = 0; i < devices.size() && i < results.size(); ++i) {
    // The index written is the place in the full list, not a running count: with only devices 0
    // and 2 finished, the records carry 0 and 2.
    if (results[i].outcome != Outcome::kNotRun) start += FormatJournalRecord(i, devices[i], results[i]);
  }
  const std::filesystem::path file = common::PathFromUtf8(path);
  if (!common::WriteFileAtomically(file, start, error)) return false;
  // Append mode puts new records after the ones just written, and binary mode keeps each line end
  // a single byte on Windows too.
  std::FILE* opened = common::OpenFile(file, "ab");
  if (opened == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::lock_guard lock(m_mutex);
  m_path = path;
  m_file = opened;
  return true;
}

bool ResultJournal::Append(size_t index, const Device& device, const DeviceResult& result,
                           std::string& error) {
  // Formatted before locking, so other workers wait only for the write itself.
  const std::string record = FormatJournalRecord(index, device, result);
  std::lock_guard lock(m_mutex);
  if (m_file == nullptr) {
    error = "the journal is not open";
    return false;
  }
  // One fwrite of the whole record, then a flush: a kill leaves whole
  // records and at most one cut-off last line, which the reader skips.
  if (std::fwrite(record.data(), 1, record.size(), m_file) != record.size() ||
      std::fflush(m_file) != 0) {
    error = m_path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool ResultJournal::Remove(std::string& error) {
  // Close must come before the lock: std::mutex is not recursive, and taking it twice on one
  // thread is undefined behaviour.
  Close();
  std::lock_guard lock(m_mutex);
  // No path means no journal was created or it is already removed, which counts as success. When
  // deleting fails, the path is kept and Remove can be called again.
  if (m_path.empty()) return true;
  std::error_code failure;
  std::filesystem::remove(common::PathFromUtf8(m_path), failure);
  if (failure) {
    error = m_path + ": " + failure.message();
    return false;
  }
  m_path.clear();
  return true;
}

// Clearing the handle makes a second call do nothing, so the destructor may follow an explicit
// Close. The path stays, because Remove still needs it.
void ResultJournal::Close() {
  std::lock_guard lock(m_mutex);
  if (m_file != nullptr) std::fclose(m_file);
  m_file = nullptr;
}

bool ReadJournal(const std::string& path, std::vector<ReportEntry>& entries, std::string& error) {
  entries.clear();
  std::FILE* file = common::OpenFile(common::PathFromUtf8(path), "rb");
  if (file == nullptr) {
    error = path + ": cannot be read";
    return false;
  }
  std::string bytes;
  char buffer[1 << 16];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  // Asked before fclose, after which the stream may no longer be used; fread returns 0 for an
  // error as well as for the end of the file.
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (readError) {
    error = path + ": cannot be read";
    return false;
  }
  // The header includes its line feed, so an empty file or one cut off within the first line is
  // refused.
  if (!bytes.starts_with(kJournalHeader)) {
    error = path + ": line 1 is not the header of a batch journal";
    return false;
  }
  std::map<long long, size_t> entryOf;  // list index -> its entry
  int lineNumber = 1;
  for (size_t start = kJournalHeader.size(); start < bytes.size();) {
    const size_t end = bytes.find('\n', start);
    if (end == std::string::npos) break;  // cut off by a kill: never shown, so never taken
    ++lineNumber;
    long long index = 0;
    ReportEntry entry;
    std::string reason;
    // One bad whole line fails the entire read; entries then still holds the records before it, so
    // a caller must go by the return value.
    if (!ParseRecord(std::string_view(bytes).substr(start, end - start), index, entry, reason)) {
      error = path + ": line " + std::to_string(lineNumber) + ": " + reason;
      return false;
    }
    entry.reportRow = lineNumber;
    const auto [it, added] = entryOf.emplace(index, entries.size());
    if (added) entries.push_back(std::move(entry));
    else entries[it->second] = std::move(entry);
    start = end + 1;
  }
  return true;
}

}  // namespace moravel::batch
