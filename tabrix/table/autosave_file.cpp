/*
 * Turns an open table into one text file and back, and finds or clears such files once their
 * window is gone. WriteAutosave stores the file's rows and ties table rows to them by identity;
 * ReadAutosave rebuilds both tables and links them afresh, since the identities themselves are not
 * stored. AppendCells and ParseCells mirror each other, so a change to one needs the same change
 * in the other. The lock path derives from the autosave path, which lets FindOrphanedAutosaves and
 * RemoveAutosaveFile ask whether an owner still lives.
 */
#include "tabrix/table/autosave_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "common/platform/atomic_file.h"
#include "common/platform/escaped_field.h"
#include "common/platform/file_open.h"
#include "common/platform/file_lock.h"
#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

constexpr char kMagicVersion1[] = "TABRIX-AUTOSAVE 1";
constexpr char kMagic[] = "TABRIX-AUTOSAVE 2";
// The trailing space belongs to the prefix: ReadAutosave parses the digits from offset 6 on, and
// ParseCount accepts no blank.
constexpr char kSavedPrefix[] = "saved ";

// At least one character has to stand between ".~" and the suffix. A lock file ends in .lock and
// so does not match.
bool IsAutosaveName(const std::string& name) {
  const std::string suffix = kAutosaveSuffix;
  return name.size() > suffix.size() + 2 && name.compare(0, 2, ".~") == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void AppendCells(const DeviceTable& table, int row, std::string& text) {
  for (int column = kColumnDeviceNumber; column < kDeviceColumnCount; ++column) {
    if (column != kColumnDeviceNumber) text += '\t';
    text += common::EscapeField(ToUtf8(table.CellText(row, column)));
  }
  text += '\n';
}

// Reads the five data cells of `line` (from `start`) into a new last row of
// `into`; false with the reason otherwise.
bool ParseCells(std::string_view line, std::size_t start, DeviceTable& into, std::string& reason) {
  // The row goes in before its cells are checked, so a failure leaves a partly filled row behind;
  // ReadAutosave parses into a local result and drops it.
  const int row = into.InsertRow(into.RowCount(), DecimalText(into.RowCount() + 1));
  for (int column = kColumnDeviceNumber; column < kDeviceColumnCount; ++column) {
    const std::size_t tab = line.find('\t', start);
    const bool last = column == kDeviceColumnCount - 1;
    // A tab has to follow each cell but the last, and none may follow that one: four cells fail at
    // column 4, where the tab is missing, six at column 5, where one is left over.
    if (last != (tab == std::string::npos)) {
      reason = "not five cells";
      return false;
    }
    std::string cell;
    if (!common::UnescapeField(line.substr(start, last ? std::string::npos : tab - start), cell)) {
      reason = "broken escape";
      return false;
    }
    into.SetCellText(row, column, FromUtf8(cell));
    start = tab + 1;
  }
  return true;
}

// A count or a row number as the writer writes it: decimal digits only.
bool ParseCount(std::string_view text, long& value) {
  // Nine digits at most keep the value within 999,999,999, which fits even a 32-bit long, so the
  // loop cannot overflow.
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

std::filesystem::path AutosavePath(const std::filesystem::path& folder,
                                   const std::u16string& sourceFile, long processId,
                                   int window) {
  // Only the last path component counts: plant.csv with process 4120 and window 2 gives
  // .~plant.csv.4120-2.tabrix-autosave.
  std::string name = common::Utf8FromPath(common::PathFromUtf8(ToUtf8(sourceFile)).filename());
  if (name.empty()) name = "未命名";
  return folder / common::PathFromUtf8(".~" + name + "." + std::to_string(processId) + "-" +
                                       std::to_string(window) + kAutosaveSuffix);
}

bool WriteAutosave(const std::filesystem::path& file, const DeviceTable& table,
                   const std::u16string& sourceFile, const std::string& fingerprint,
                   const DeviceTable& saved, std::string& error) {
  std::string text = std::string(kMagic) + "\n" + common::EscapeField(ToUtf8(sourceFile)) + "\n" +
                     common::EscapeField(fingerprint) + "\n" + kSavedPrefix + std::to_string(saved.RowCount()) +
                     "\n";
  // Maps an identity to its 1-based row in saved. With saved identities 11, 12, 13 and table rows
  // 13, 20, 11 the origins written are 3, 0 and 1.
  std::unordered_map<std::uint64_t, int> savedRow;
  for (int s = 0; s < saved.RowCount(); ++s) {
    savedRow.emplace(saved.RowIdentity(s), s + 1);
    AppendCells(saved, s, text);
  }
  for (int row = 0; row < table.RowCount(); ++row) {
    int origin = 0;
    // A device that appears twice is the file's row only once; the write-back
    // takes a second one as new.
    if (const auto found = savedRow.find(table.RowIdentity(row)); found != savedRow.end()) {
      origin = found->second;
      // ReadAutosave refuses a file row that is named twice, so the entry has to go after its
      // first use.
      savedRow.erase(found);
    }
    text += std::to_string(origin) + '\t';
    AppendCells(table, row, text);
  }
  return common::WriteFileAtomically(file, text, error);
}

bool ReadAutosave(const std::filesystem::path& file, AutosaveContent& content, std::string& error) {
  const std::string where = common::Utf8FromPath(file);
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    // Opening a stream need not set errno, so a zero falls back to ENOENT.
    error = where + ": " + std::strerror(errno ? errno : ENOENT);
    return false;
  }
  int lineNumber = 0;
  auto broken = [&](const std::string& reason) {
    error = where + ": line " + std::to_string(lineNumber) + ": " + reason;
    return false;
  };
  std::string line;
  ++lineNumber;
  if (!std::getline(in, line) || (line != kMagic && line != kMagicVersion1)) {
    error = where + ": not an autosave of Tabrix";
    return false;
  }
  const bool version1 = line == kMagicVersion1;
  AutosaveContent read;
  read.rowsKnown = !version1;
  std::string text;
  // Counted before the read, so that a missing line is reported under the number it would have
  // had.
  ++lineNumber;
  if (!std::getline(in, line) || !common::UnescapeField(line, text)) return broken("broken source path");
  read.sourceFile = FromUtf8(text);
  std::string reason;
  if (!version1) {
    ++lineNumber;
    if (!std::getline(in, line) || !common::UnescapeField(line, read.fingerprint))
      return broken("broken fingerprint");
    ++lineNumber;
    long savedCount = 0;
    if (!std::getline(in, line) || line.rfind(kSavedPrefix, 0) != 0 ||
        !ParseCount(std::string_view(line).substr(std::strlen(kSavedPrefix)), savedCount))
      return broken("no count of the file's rows");
    for (long s = 0; s < savedCount; ++s) {
      ++lineNumber;
      if (!std::getline(in, line)) return broken("ends before the file's rows do");
      if (!ParseCells(line, 0, read.saved, reason)) return broken(reason);
    }
  }
  std::vector<char> taken(read.saved.RowCount(), 0);
  while (std::getline(in, line)) {
    ++lineNumber;
    std::size_t start = 0;
    long origin = 0;
    if (!version1) {
      start = line.find('\t');
      if (start == std::string::npos || !ParseCount(std::string_view(line).substr(0, start), origin) ||
          origin > read.saved.RowCount())
        return broken("no row of the file");
      ++start;
    }
    if (!ParseCells(line, start, read.table, reason)) return broken(reason);
    if (origin == 0) continue;
    if (taken[origin - 1]) return broken("a row of the file taken twice");
    taken[origin - 1] = 1;
    // ParseCells has just appended the row, so it is the last one. The identities in read.saved
    // were made during this read; sharing them restores the link that the file expresses as a
    // number.
    read.table.SetRowIdentity(read.table.RowCount() - 1, read.saved.RowIdentity(origin - 1));
  }
  content = std::move(read);
  return true;
}

std::filesystem::path AutosaveLockPath(const std::filesystem::path& autosave) {
  std::filesystem::path lock = autosave;
  lock += ".lock";
  return lock;
}

std::vector<std::filesystem::path> FindOrphanedAutosaves(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  // With ec given, a folder that cannot be opened yields an empty range instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!IsAutosaveName(common::Utf8FromPath(entry.path().filename()))) continue;
    std::error_code typeError;
    if (!entry.is_regular_file(typeError)) continue;
    common::FileLock lock;
    // Held: its window is open. Unlocked (or no lock file at all, as an
    // older Tabrix left them): nobody owns it any more.
    if (lock.Lock(AutosaveLockPath(entry.path()), std::chrono::milliseconds(0)) ==
        common::LockStatus::kBusy)
      continue;
    found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

void RemoveAutosaveFile(const std::filesystem::path& autosave) {
  std::error_code ec;
  // The autosave goes first, whatever the lock says: if the process ends after this step, only a
  // lock file remains, which FindOrphanedAutosaves does not list.
  std::filesystem::remove(autosave, ec);
  common::FileLock lock;
  if (lock.Lock(AutosaveLockPath(autosave), std::chrono::milliseconds(0)) != common::LockStatus::kLocked)
    return;  // a window still holds it
  lock.Unlock();
  std::filesystem::remove(AutosaveLockPath(autosave), ec);
}

}  // namespace tabrix
