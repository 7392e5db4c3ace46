// The autosave of an open table: a file beside the working files that holds
// the table as it was a few seconds ago, so a crash or a kill loses at most
// those seconds. Its name is derived from the file the table came from, the
// program's process id and a window number, so two windows, of one program or
// of two, never write into the same autosave:
//
//   .~<file name>.<pid>-<window>.tabrix-autosave
//
// Layout (UTF-8, lines ending in LF):
//   line 1: "TABRIX-AUTOSAVE 1"
//   line 2: the path of the file the table came from (empty: none)
//   then one line per row: the five data cells 编号..gateway separated by TAB,
//   with "\\", TAB, CR and LF inside a cell written as \\, \t, \r and \n.
// The row number (序号) is not stored: it is the row's position.
//
// Plain functions, no state; any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tabrix/table/device_table.h"

namespace tabrix {

inline constexpr char kAutosaveSuffix[] = ".tabrix-autosave";

std::filesystem::path AutosavePath(const std::filesystem::path& folder,
                                   const std::u16string& sourceFile, long processId,
                                   int window);

// Written atomically (common/platform/atomic_file.h), so an
// interrupted autosave leaves the previous one whole. False with `error`
// ("<path>: <reason>") on failure.
bool WriteAutosave(const std::filesystem::path& file, const DeviceTable& table,
                   const std::u16string& sourceFile, std::string& error);
// Fills `table` (six standard columns, rows numbered from 1) and `sourceFile`;
// on failure both stay as they were.
bool ReadAutosave(const std::filesystem::path& file, DeviceTable& table,
                  std::u16string& sourceFile, std::string& error);

// The autosaves in `folder` whose writer is no longer running: what a crash
// or a kill left behind, oldest first by name.
std::vector<std::filesystem::path> FindOrphanedAutosaves(const std::filesystem::path& folder);

}  // namespace tabrix
