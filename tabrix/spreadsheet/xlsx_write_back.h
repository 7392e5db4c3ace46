// 保存 into the .xlsx workbook a table was opened from: only the cells of
// columns A–E whose text changed are written, on the sheet the table was
// read from (the active one, table row i on sheet row i+1); every other cell
// keeps its formula, number and style, and every other part of the package
// (other sheets, styles, column widths, merged cells) is copied unchanged.
// Rows appended to the table become new sheet rows.
//
// Rows that moved (deleted, inserted in between, sorted) are not written
// here: the caller refuses such a save and offers 另存为. A changed cell that
// holds a formula is refused too (the workbook's calculation chain names it).
// The file is replaced atomically; the one before is kept as "<name>.bak".
// Any thread; nothing shared.
#pragma once

#include <string>

#include "common/workbook/workbook_status.h"
#include "tabrix/table/device_table.h"

namespace tabrix {

// `saved` is the table as the workbook holds it (as opened or last saved),
// `now` the table to write; `now` has at least as many rows as `saved`, and
// row i of both is the same device.
workbook::WorkbookStatus WriteBackXlsx(const std::string& path, const DeviceTable& saved,
                                       const DeviceTable& now);

}  // namespace tabrix
