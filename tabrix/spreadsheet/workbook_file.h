// Workbook files by kind: .xlsx natively, .xls through LibreOffice (converted
// in the caller's private temporary folder), .csv as plain text; and the
// export template of the current folder. Paths are UTF-8 here; the handlers
// convert from the UI's UTF-16 once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// The rows of the data sheet, read while the sheet is written (the archive
// writer reads them twice: once for the entry's size, once to write it), so
// a table is exported from where it is kept, never copied into SheetRows.
// Row r is sheet row r + 1; Width(r) texts go to columns A, B, ...
class SheetRowSource {
 public:
  virtual ~SheetRowSource() = default;
  virtual std::size_t RowCount() const = 0;
  virtual std::size_t Width(std::size_t row) const = 0;
  // Valid until the next call.
  virtual std::u16string_view Text(std::size_t row, std::size_t column) const = 0;
};

// The rows as SheetRows holds them.
class SheetRowsSource final : public SheetRowSource {
 public:
  explicit SheetRowsSource(const SheetRows& rows) : m_rows(rows) {}
  std::size_t RowCount() const override { return m_rows.size(); }
  std::size_t Width(std::size_t row) const override { return m_rows[row].size(); }
  std::u16string_view Text(std::size_t row, std::size_t column) const override { return m_rows[row][column]; }

 private:
  const SheetRows& m_rows;
};

// Writes rows into a copy of the template saved as outPath: .xls names are
// converted by LibreOffice, every other name is written as .xlsx.
WorkbookStatus WriteWorkbookFile(const std::string& templatePath, const SheetRowSource& rows,
                                 const std::string& outPath, WorkbookTools tools);

// Before a save replaces the file at `path`, its bytes are kept as
// "<path>.bak" (one generation). Nothing to keep when `path` does not exist.
// A failure refuses the save that asked: its message names the .bak.
WorkbookStatus KeepBackupCopy(const std::string& path);

}  // namespace tabrix
