// File-system helpers of the spreadsheet exchange: the write-beside-then-
// rename step that keeps a good file from ever being replaced by a
// half-written one. The temporary folder and the path helpers are the shared
// workbook library's.
#pragma once

#include <string>

#include "common/workbook/temp_folder.h"
#include "common/workbook/workbook_kind.h"

namespace tabrix {

using workbook::ExtensionOf;
using workbook::FileNameOf;
using workbook::TempFolder;

// Creates an empty, uniquely named file in target's folder and gives its path.
bool CreateFileBeside(const std::string& target, std::string& tempPath, std::string& error);
// Gives tempPath the usual permissions (0666 less the umask) and renames it
// onto target; on failure tempPath is removed and target left as it was.
bool CommitFile(const std::string& tempPath, const std::string& target, std::string& error);

}  // namespace tabrix
