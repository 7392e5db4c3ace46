// Reading the device table from a CSV file: UTF-8 with an optional byte-order
// mark, RFC 4180 quoting (fields in double quotes may hold commas, line
// breaks and doubled quotes), records ending in CR LF or LF, no header row.
// The five fields of a record are 编号, 名称, IP, mask and gateway; the row
// number (序号) is not stored but given by the record's position. Missing
// trailing fields read as empty; a record of only line end is skipped.
#pragma once

#include <string>
#include <string_view>

#include "tabrix/table/device_table.h"

namespace tabrix {

// Largest file accepted, checked before anything is allocated for it.
inline constexpr std::size_t kMaxCsvBytes = 256u << 20;

// Parses `bytes` into `table` (reset to the six standard columns). On a fault
// gives false, leaves `table` unchanged and sets `error` to the reason with
// its line number, e.g. "line 3: unterminated quoted field".
bool ParseCsvTable(std::string_view bytes, DeviceTable& table, std::string& error);

// Reads the file at `path` with ParseCsvTable. On a fault the error names the
// file: "<path>: <reason>".
bool ReadCsvTable(const std::string& path, DeviceTable& table, std::string& error);

}  // namespace tabrix
