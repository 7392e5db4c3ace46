// The inventory's devices as a table a person opens: .xlsx (the common
// table writer) or .csv (UTF-8 with a byte-order mark, CRLF rows, so Excel
// opens it), headed in Chinese
//
//   IP,编号,名称,版本,版本读取时间,首次在线,最后在线,最后结果,最后信息,最后运行
//
// in address order. A text cell that begins with = + - @ gets the report's
// leading "'" (batch::FormulaSafe): a device's name or version never runs as
// a formula. Written atomically: a failed export leaves an older file as it was.
#pragma once

#include <string>
#include <vector>

#include "moravel/inventory/inventory.h"

namespace moravel::inventory {

// The header and cells as written (UTF-8), header first.
std::vector<std::vector<std::string>> ExportRows(const std::vector<DeviceRecord>& devices);

// By the extension: .xlsx or .csv (any case); false with the reason for any other.
bool IsExportPath(const std::string& path, std::string& error);

// False with "<path>: <reason>".
bool ExportDevices(const std::vector<DeviceRecord>& devices, const std::string& path,
                   std::string& error);

// "设备清单-YYYYMMDD-HHMM.xlsx" (or .csv) at the present local time.
std::string DatedExportName(bool csv);

}  // namespace moravel::inventory
