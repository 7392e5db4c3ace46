// A table as the workbook readers hand it back: the rows that hold data, in
// file order, each with its 1-based row number in the file. Rows without a
// non-empty cell are left out, so memory follows the cells that hold data.
//
// Cells are TextRefs into the table's own text pool (text_pool.h): eight
// bytes a cell, and a text many cells hold (a shared string) is stored once.
// A caller that keeps the texts takes the pool over (std::move(rows.text))
// and the cells' TextRefs with it, without copying any text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/workbook/text_pool.h"

namespace workbook {

struct TableRow {
  // The row in the file: a sheet's row number, or a CSV file's record number
  // (blank lines count as records, as a spreadsheet shows them).
  int number = 0;
  // The text line where a CSV record starts (a quoted field may hold line
  // breaks); for a sheet row the same as number.
  int line = 0;
  // The row's cells: cells[firstCell .. firstCell + cellCount). Sheets:
  // exactly the columns asked for. CSV: every field of the record.
  std::uint32_t firstCell = 0;
  std::uint32_t cellCount = 0;
};

struct TableRows {
  TextPool text;
  std::vector<TableRow> rows;
  std::vector<TextRef> cells;
  // The rows the sheet lists cells in (its used range, as Excel counts it,
  // empty cells included); 0 and 0 when it lists none. For CSV the first and
  // last record that holds text.
  int firstUsedRow = 0;
  int lastUsedRow = 0;

  // The text of a row's cell; empty past the row's cells.
  std::u16string_view Cell(std::size_t row, std::size_t column) const {
    const TableRow& r = rows[row];
    return column < r.cellCount ? text.View(cells[r.firstCell + column]) : std::u16string_view();
  }
  std::span<const TextRef> CellRefs(std::size_t row) const {
    return {cells.data() + rows[row].firstCell, rows[row].cellCount};
  }
  // Copies of a row's texts, for small tables and tests.
  std::vector<std::u16string> Texts(std::size_t row) const {
    std::vector<std::u16string> texts;
    for (std::size_t c = 0; c < rows[row].cellCount; ++c) texts.emplace_back(Cell(row, c));
    return texts;
  }

  // Appends a row whose cells are TextRefs into text.
  void AddRow(int number, int line, std::span<const TextRef> refs) {
    const std::size_t at = cells.size();
    rows.push_back(TableRow{number, line, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(refs.size())});
    cells.resize(at + refs.size());
    for (std::size_t i = 0; i < refs.size(); ++i) cells[at + i] = refs[i];
  }
  // Appends a row, storing its texts.
  void AddRow(int number, int line, std::initializer_list<std::u16string_view> texts) {
    std::vector<TextRef> refs;
    for (std::u16string_view t : texts) refs.push_back(text.Add(t));
    AddRow(number, line, refs);
  }
};

}  // namespace workbook
