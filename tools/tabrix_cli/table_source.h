// Loads a device table from a file for the command-line tools, choosing the
// reader by the file's extension (case-insensitive). One place to add a
// format: .csv, and workbooks (.xlsx natively, .xls through LibreOffice)
// read as the window's import reads them.
#pragma once

#include <string>

#include "tabrix/table/device_table.h"

namespace tabrix::cli {

// On failure gives false, leaves `table` unchanged and sets `error` to a
// message naming the file and the reason. `notice` takes the reader's line
// for the user about how an .xls was read (empty when it has none).
bool LoadTableFile(const std::string& path, DeviceTable& table, std::string& error, std::string& notice);

}  // namespace tabrix::cli
