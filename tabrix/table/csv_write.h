// Writing the device table as a CSV file that ReadCsvTable and spreadsheet
// programs read back alike: UTF-8 with a byte-order mark (so Excel takes it
// as UTF-8), records ending in CR LF, the five fields 编号..gateway, a field
// holding a comma, quote or line break in double quotes with quotes doubled.
#pragma once

#include <string>

#include "tabrix/table/device_table.h"

namespace tabrix {

std::string FormatCsvTable(const DeviceTable& table);

}  // namespace tabrix
