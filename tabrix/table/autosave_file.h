// The autosave of an open table: a file beside the working files that holds
// the table as it was a few seconds ago, so a crash or a kill loses at most
// those seconds. Its name is derived from the file the table came from, the
// program's process id and a window number, so two windows, of one program or
// of two, never write into the same autosave:
//
//   .~<file name>.<pid>-<window>.tabrix-autosave
//
// Layout (UTF-8, lines ending in LF; "\\", TAB, CR and LF inside a text are
// written as \\, \t, \r and \n):
//   line 1: "TABRIX-AUTOSAVE 2"
//   line 2: the path of the file the table came from (empty: none)
//   line 3: the fingerprint of that file as it was opened or last saved
//           (opaque text, empty: none)
//   line 4: "saved N"
//   then N lines, the rows as that file holds them: the five data cells
//   编号..gateway separated by TAB;
//   then one line per row of the table: the number (1..N) of the file's row
//   this device is, 0 for a device the file does not hold yet, then TAB and
//   its five data cells.
// The file's rows and the numbers are what a write-back into the workbook
// needs to know which sheet row holds which device after a crash.
// The row number (序号) is not stored: it is the row's position.
// Version 1 files ("TABRIX-AUTOSAVE 1", no lines 3 and 4, rows of five cells)
// are still read; which file row each device is stays unknown for them.
//
// Plain functions, no state; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tabrix/table/device_table.h"

namespace tabrix {

inline constexpr char kAutosaveSuffix[] = ".tabrix-autosave";

std::filesystem::path AutosavePath(const std::filesystem::path& folder,
                                   const std::u16string& sourceFile, long processId,
                                   int window);

struct AutosaveContent {
  DeviceTable table;
  std::u16string sourceFile;
  std::string fingerprint;  // one line; empty: none
  // The rows as sourceFile holds them; the rows of `table` that are those
  // devices share their identities (DeviceRow::identity).
  DeviceTable saved;
  // False when read from a version 1 file: `saved` is then empty and no row
  // of `table` is known to be a row of the file.
  bool rowsKnown = true;
};

// Written atomically (common/platform/atomic_file.h), so an
// interrupted autosave leaves the previous one whole. False with `error`
// ("<path>: <reason>") on failure.
// `saved` is the table as sourceFile holds it; rows of `table` sharing an
// identity with one of its rows are written as that row.
bool WriteAutosave(const std::filesystem::path& file, const DeviceTable& table,
                   const std::u16string& sourceFile, const std::string& fingerprint,
                   const DeviceTable& saved, std::string& error);
// Fills `content` (tables of six standard columns, rows numbered from 1);
// on failure it stays as it was and `error` says which line is broken.
bool ReadAutosave(const std::filesystem::path& file, AutosaveContent& content, std::string& error);

// The lock file held beside an autosave for as long as its window lives
// (common/platform/file_lock.h): the system drops it when the writer ends in
// any way, so a held lock, not a process number that a later process may
// carry, tells a live owner.
std::filesystem::path AutosaveLockPath(const std::filesystem::path& autosave);

// The autosaves in `folder` whose lock nobody holds: what a crash or a kill
// left behind, oldest first by name.
std::vector<std::filesystem::path> FindOrphanedAutosaves(const std::filesystem::path& folder);

// Removes an autosave and its lock file (once nobody holds the lock).
void RemoveAutosaveFile(const std::filesystem::path& autosave);

}  // namespace tabrix
