// Writes a plain table as a one-sheet .xlsx workbook, with no template: a
// header row, then the rows, every cell a text cell (nothing a spreadsheet
// would take for a number, a date or a formula) except in the columns named
// as number columns, where a plain decimal ("12", "-0.25") is written as a
// number so a spreadsheet sorts and sums it. The sheet is written into
// its zip entry row by row, never built whole; the file replaces path
// through the one atomic write, so a reader never meets half a workbook.
// Same input, same bytes. Callable from any thread (one call per path).
#pragma once

#include <string>
#include <vector>

namespace workbook {

// sheetName: the tab's name (Excel allows 31 characters, none of []:*?/\;
// others are replaced). numberColumns[c] marks column c (0-based) a number
// column; the header row is always text. On failure error is
// "<path>: <reason>" and path is as it was.
bool WriteXlsxTable(const std::string& path, const std::u16string& sheetName,
                    const std::vector<std::u16string>& header,
                    const std::vector<std::vector<std::u16string>>& rows, std::string& error,
                    const std::vector<bool>& numberColumns = {});

}  // namespace workbook
