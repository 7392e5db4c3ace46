// Reads the device-table layout from an .xlsx workbook: the active sheet (the
// workbook view's activeTab, else the first sheet), rows 1..R and columns
// 1..columnCount, where R is the row count of the sheet's used range applied
// from A1 whatever cell the used range starts at. Every cell comes back as the
// text Excel displays: strings (rich-text runs joined), cached formula values,
// TRUE/FALSE, numbers formatted by number_format.h. A cell counts as used when
// the sheet lists it, as Excel's used range does.
//
// The workbook is untrusted input: sizes are checked before inflating and
// every index and reference is checked; a failure never leaves partial rows.
#pragma once

#include <string>
#include <vector>

#include "tabrix/spreadsheet/workbook_status.h"

namespace tabrix {

using SheetRows = std::vector<std::vector<std::u16string>>;

// displayName names the workbook in messages. On success every row has
// columnCount texts; a sheet without a used cell gives no rows.
WorkbookStatus ReadXlsxActiveSheet(const std::string& path, const std::string& displayName,
                                   int columnCount, SheetRows& rows);

}  // namespace tabrix
