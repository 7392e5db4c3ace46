// Loads a device table from a file for the command-line tools, choosing the
// reader by the file's extension (case-insensitive). One place to add a
// format: .csv is read here; workbooks (.xlsx, .xls) join this list.
#pragma once

#include <string>

#include "tabrix/table/device_table.h"

namespace tabrix::cli {

// On failure gives false, leaves `table` unchanged and sets `error` to a
// message naming the file and the reason.
bool LoadTableFile(const std::string& path, DeviceTable& table, std::string& error);

}  // namespace tabrix::cli
