// Reads a device table saved as CSV in the workbook layout (no header row,
// columns 编号, 名称, IP, mask, gateway): UTF-8 with or without a byte-order
// mark, comma-separated, fields quoted with '"' as spreadsheets write them.
#pragma once

#include <string>

#include "tabrix/spreadsheet/workbook_status.h"
#include "tabrix/spreadsheet/xlsx_reader.h"

namespace tabrix {

// A file larger than this is refused before it is read.
inline constexpr std::uintmax_t kMaxCsvBytes = 256ull << 20;

// Every row gets exactly columnCount texts; an empty file gives no rows.
WorkbookStatus ReadCsvFile(const std::string& path, const std::string& displayName, int columnCount,
                           SheetRows& rows);

}  // namespace tabrix
