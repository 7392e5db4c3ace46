// A table as the workbook readers hand it back: the rows that hold data, in
// file order, each with its 1-based row number in the file. Rows without a
// non-empty cell are left out, so memory follows the cells that hold data.
#pragma once

#include <string>
#include <vector>

namespace workbook {

struct TableRow {
  // The row in the file: a sheet's row number, or a CSV file's record number
  // (blank lines count as records, as a spreadsheet shows them).
  int number = 0;
  // The text line where a CSV record starts (a quoted field may hold line
  // breaks); for a sheet row the same as number.
  int line = 0;
  // Sheets: exactly the columns asked for. CSV: every field of the record.
  std::vector<std::u16string> cells;
};

struct TableRows {
  std::vector<TableRow> rows;
  // The rows the sheet lists cells in (its used range, as Excel counts it,
  // empty cells included); 0 and 0 when it lists none. For CSV the first and
  // last record that holds text.
  int firstUsedRow = 0;
  int lastUsedRow = 0;
};

}  // namespace workbook
