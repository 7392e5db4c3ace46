// Workbook files by kind: .xlsx natively, .xls through LibreOffice (converted
// in the caller's private temporary folder), .csv as plain text; and the
// export template of the current folder. Paths are UTF-8 here; the handlers
// convert from the UI's UTF-16 once.
#pragma once

#include <string>

#include "common/workbook/table_file.h"
#include "common/workbook/workbook_status.h"
#include "common/workbook/xlsx_reader.h"
#include "tabrix/spreadsheet/file_util.h"
#include "tabrix/table/device_table.h"

namespace tabrix {

inline constexpr const char* kTemplateXlsx = "SourceFile.xlsx";
inline constexpr const char* kTemplateXls = "SourceFile.xls";

using workbook::SheetRows;
using workbook::WorkbookError;
using workbook::WorkbookFailure;
using workbook::WorkbookStatus;
using workbook::WorkbookTools;

// Columns 1..columnCount of rows 1..R of the active sheet laid out from A1
// (workbook::UsedRangeFromA1), or of the CSV's records that hold text.
WorkbookStatus ReadWorkbookFile(const std::string& path, int columnCount, WorkbookTools tools, SheetRows& rows);

// A CSV file into table through the table's own reader (which refuses a
// sixth field); table is left as it was on failure.
WorkbookStatus ReadCsvWorkbook(const std::string& path, DeviceTable& table);

// SourceFile.xlsx, else SourceFile.xls, in folder.
WorkbookStatus FindTemplate(const std::string& folder, std::string& templatePath);

// Writes rows into a copy of the template saved as outPath: .xls names are
// converted by LibreOffice, every other name is written as .xlsx.
WorkbookStatus WriteWorkbookFile(const std::string& templatePath, const SheetRows& rows,
                                 const std::string& outPath, WorkbookTools tools);

// Before a save replaces the file at `path`, its bytes are kept as
// "<path>.bak" (one generation). Nothing to keep when `path` does not exist.
// A failure refuses the save that asked: its message names the .bak.
WorkbookStatus KeepBackupCopy(const std::string& path);

}  // namespace tabrix
