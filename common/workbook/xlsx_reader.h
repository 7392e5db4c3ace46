// Reads a table from an .xlsx workbook: the active sheet (the workbook view's
// activeTab, else the first sheet), columns 1..columnCount. Every cell comes
// back as the text Excel displays: strings (rich-text runs joined), cached
// formula values, TRUE/FALSE, numbers formatted by number_format.h. Only rows
// holding a non-empty cell within the columns are handed back; the used
// range (every row the sheet lists a cell in, as Excel counts it) comes with
// them for callers that lay the sheet out from A1.
//
// The workbook is untrusted input: sizes are checked before inflating, every
// index and reference is checked, a sheet beyond Excel's own limits is
// refused, a cell's text and the table's text are bounded (table_limits.h),
// and running out of memory is a failure like any other; a failure never
// leaves partial rows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/workbook/table_limits.h"
#include "common/workbook/table_rows.h"
#include "common/workbook/workbook_status.h"

namespace workbook {

// displayName names the workbook in messages. On success every row has
// columnCount texts, rows in ascending number.
WorkbookStatus ReadXlsxActiveSheet(const std::string& path, const std::string& displayName, int columnCount,
                                   TableRows& table);

// How the sheet and the shared strings are parsed: in batches of rows (of
// items) through pugixml, falling back to the streaming reader (expat) for a
// part the batches cannot be cut from safely; or by the streaming reader
// alone. Both read every workbook alike; the choice is for tests comparing
// them and for measuring.
struct XlsxReadOptions {
  bool streamingOnly = false;
  std::size_t batchBytes = 8 << 10;  // inflated bytes of a batch (xml_batches.h)
  bool* fellBack = nullptr;          // set when a part fell back to the streaming reader
  TableLimits limits;
};
WorkbookStatus ReadXlsxActiveSheet(const std::string& path, const std::string& displayName, int columnCount,
                                   TableRows& table, const XlsxReadOptions& options);

// Rows 1..R of the sheet with columnCount texts each, where R is the row count
// of the used range applied from A1 whatever row the used range starts at
// (the layout Tabrix's import has always had); rows past R are dropped.
using SheetRows = std::vector<std::vector<std::u16string>>;
SheetRows UsedRangeFromA1(const TableRows& table, int columnCount);

}  // namespace workbook
