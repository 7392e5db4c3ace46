/*
 * Splits CSV bytes into rows of cells in one pass, tracking whether it is inside quotes, after
 * refusing text that is not UTF-8. The workbook reader beside it returns only an error.
 */
#include "moravel/batch/csv_cells.h"

#include "moravel/link/utf8_text.h"

namespace moravel::batch {

bool ParseCsvCells(std::string_view bytes, CellRows& rows, std::string& error) {
  // Left in place, the mark would sit in the first cell, and a quote after it would no longer open
  // a quoted cell.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (bytes.find('\0') != std::string_view::npos || !FromUtf8Strict(bytes)) {
    error = "not UTF-8 text";
    return false;
  }
  rows.clear();
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false;       // inside a quoted cell
  bool rowStarted = false;   // the current row holds at least one character
  int quoteRow = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (quoted) {
      if (c != '"') {
        cell.push_back(c);
      } else if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
        cell.push_back('"');
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    // Only a quote at the start of a cell opens quoting: ab"c keeps its quote as text, while
    // "b""c" gives b"c.
    if (c == '"' && cell.empty()) {
      quoted = true;
      rowStarted = true;
      quoteRow = static_cast<int>(rows.size()) + 1;
    } else if (c == ',') {
      row.push_back(std::move(cell));
      cell.clear();
      rowStarted = true;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      row.push_back(std::move(cell));
      cell.clear();
      rows.push_back(std::move(row));
      row.clear();
      rowStarted = false;
    } else {
      cell.push_back(c);
      rowStarted = true;
    }
  }
  if (quoted) {
    error = "row " + std::to_string(quoteRow) + ": a quoted cell is never closed";
    return false;
  }
  // Text ending in a line break adds no extra row here, but "a," still gives two cells, the second
  // empty.
  if (rowStarted || !cell.empty()) {
    row.push_back(std::move(cell));
    rows.push_back(std::move(row));
  }
  return true;
}

bool ReadWorkbookCells(const std::string&, CellRows&, std::string& error) {
  error = "workbook lists (.xlsx, .xls) cannot be read by this build yet; save the table as .csv";
  return false;
}

}  // namespace moravel::batch
