// 保存 into the .xlsx workbook a table was opened from: only the cells of
// columns A–E whose text changed are written, on the sheet the table was
// read from (the active one, table row i on sheet row i+1); every other cell
// keeps its formula, number and style, and every other part of the package
// (other sheets, styles, column widths, merged cells) is copied unchanged.
//
// A row keeps its other cells: rows are followed by their identity
// (DeviceRow::identity), so a deleted device takes its whole sheet row with
// it, an inserted one becomes a new sheet row, and sorted rows move whole,
// with rows below the table shifting along. Moving rows is refused
// (kRowsReferenced, nothing written) when the workbook has anything that
// names rows by position: a formula on any sheet, merged cells from the first
// moved row down, a defined name, table, filter, validation, conditional
// format, hyperlink, comment or drawing on the sheet, a chart or pivot table
// reading it. A changed cell that holds a formula is refused too.
// The file is replaced atomically; the one before is kept as "<name>.bak".
// Any thread; nothing shared.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "common/workbook/workbook_status.h"
#include "tabrix/table/device_table.h"

namespace tabrix {

// `saved` is the table as the workbook holds it (as opened or last saved),
// `now` the table to write; rows of `now` whose identity is in `saved` are
// those devices, the others are new.
workbook::WorkbookStatus WriteBackXlsx(const std::string& path, const DeviceTable& saved,
                                       const DeviceTable& now);

// The new package is made in a private scratch folder and read back whole
// before anything of the user's is touched: a read that fails refuses the
// save, leaving the workbook (and any .bak) as it was. This reads it back;
// the overload above uses common::ReadWholeFile, a test one that fails.
using PackageReader =
    std::function<bool(const std::filesystem::path& path, std::string& bytes, std::string& error)>;
workbook::WorkbookStatus WriteBackXlsx(const std::string& path, const DeviceTable& saved,
                                       const DeviceTable& now, const PackageReader& readBack);

}  // namespace tabrix
