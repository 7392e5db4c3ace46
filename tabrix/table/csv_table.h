// The device table from a CSV file, read by the shared CSV reader
// (common/workbook/csv_reader.h: UTF-8 with an optional byte-order mark,
// RFC 4180 quoting, no header row). The five fields of a record are 编号,
// 名称, IP, mask and gateway; the row number (序号) is not stored but given by
// the record's position among the records that hold text. Missing trailing
// fields read as empty; a sixth field that holds text is refused.
#pragma once

#include <string>
#include <string_view>

#include "common/workbook/csv_reader.h"
#include "tabrix/table/device_table.h"

namespace tabrix {

using workbook::kMaxCsvBytes;

// Parses `bytes` into `table` (reset to the six standard columns). On a fault
// gives false, leaves `table` unchanged and sets `error` to the reason with
// its line number, e.g. "line 3: quoted field has no closing quote".
bool ParseCsvTable(std::string_view bytes, DeviceTable& table, std::string& error);

// Reads the file at `path` with ParseCsvTable. On a fault the error names the
// file: "<path>: <reason>".
bool ReadCsvTable(const std::string& path, DeviceTable& table, std::string& error);

}  // namespace tabrix
