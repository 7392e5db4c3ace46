// The device table: one row per device of the installation, the only copy of
// the data the table editor works on. The grid of the main dialog shows it;
// the import, export and generate commands reach it through these operations.
//
// Invariant kept by the editing commands below: the row-number cell (column 0)
// of every row holds the row's 1-based position as decimal text.
// Not thread-safe; used from the user-interface thread (or one worker at a time).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/workbook/text_pool.h"

namespace tabrix {

enum DeviceColumn : int {
  kColumnRowNumber = 0,  // 序号
  kColumnDeviceNumber = 1,  // 编号
  kColumnName = 2,  // 名称
  kColumnIp = 3,
  kColumnMask = 4,
  kColumnGateway = 5,
  kDeviceColumnCount = 6,
};

inline constexpr int kDefaultColumnWidth = 150;

// A fresh identity for every row made, unique in the process (any thread).
std::uint64_t NewRowIdentity();

// One row: its six cells as TextRefs into the table's text pool.
struct DeviceRow {
  std::array<workbook::TextRef, kDeviceColumnCount> cells{};
  // Which device this row is, whatever its position: copies of a table (the
  // undo history's, the saved state's) share it, so a save can tell where a
  // row of the workbook went after rows were deleted, inserted or sorted.
  // Made afresh for every new row; never shown or written.
  std::uint64_t identity = NewRowIdentity();
};

// The cells' texts live in one pool (workbook::TextPool) and a row is six
// TextRefs and its identity: a million-row table costs its text and 56 bytes
// a row, not a string object and a heap block per cell. A text several cells
// hold (an imported workbook's shared string) is stored once. A changed cell
// gets its new text added to the pool; the pool is compacted when the texts
// no cell holds any more have grown as large as the rest.
//
// A view CellText gives stays valid until the table is next changed.
class DeviceTable {
 public:
  DeviceTable();
  // An empty table with the six standard columns whose pool starts as
  // `text`: a builder then adds rows whose cells are TextRefs into it
  // (AddRow), and the texts are not copied again.
  explicit DeviceTable(workbook::TextPool text);

  // With 6: drops every row and column and sets up the six standard columns,
  // each 150 pixels wide. With any other count nothing changes.
  void ResetDeviceTable(int columnCount);

  int RowCount() const { return static_cast<int>(m_rows.size()); }
  int ColumnCount() const { return static_cast<int>(m_headers.size()); }

  // Empty text for a row or column that does not exist.
  std::u16string_view CellText(int row, int column) const;
  // Ignored for a row or column that does not exist. text may be a view of
  // this table's own cells.
  void SetCellText(int row, int column, std::u16string_view text);

  // Inserts a row at position (clamped to [0, RowCount()]) whose row-number
  // cell is rowNumberText and whose other cells are empty; gives its index.
  int InsertRow(int position, std::u16string_view rowNumberText);
  // Ignored for a row that does not exist.
  void DeleteRow(int row);
  // Puts the rows in a new order: row i becomes the row that was at order[i].
  // Ignored unless order holds every index of the table exactly once.
  void ReorderRows(const std::vector<int>& order);

  const std::u16string& ColumnHeader(int column) const;
  int ColumnWidth(int column) const;
  void SetColumnWidth(int column, int widthPixels);

  // Which device a row is (DeviceRow::identity); 0 for a row that does not
  // exist.
  std::uint64_t RowIdentity(int row) const;
  // Makes `row` the same device as a row of another table (an autosave read
  // back names the workbook rows its rows came from). Ignored for a row that
  // does not exist.
  void SetRowIdentity(int row, std::uint64_t identity);

  // For builders (the import): the pool's text is added to directly and
  // rows are appended with cells that are TextRefs into it.
  workbook::TextRef AddText(std::u16string_view text) { return m_text.Add(text); }
  void ReserveRows(int rows) { m_rows.reserve(static_cast<std::size_t>(rows)); }
  void AddRow(const std::array<workbook::TextRef, kDeviceColumnCount>& cells);

 private:
  void Drop(workbook::TextRef old);
  void Compact();

  workbook::TextPool m_text;
  std::vector<DeviceRow> m_rows;
  // Units of text cells let go since the last compaction (a text still
  // held by another cell counted too, so this errs towards compacting).
  std::uint64_t m_dropped = 0;
  std::vector<std::u16string> m_headers;
  std::vector<int> m_widths;
};

// The editing commands of the main dialog, kept free of the grid widget.

// "插入一行": appends a row numbered RowCount()+1 with the placeholder
// "添加一行" in every data cell; gives its index.
int InsertPlaceholderRow(DeviceTable& table);

// "删除选中项": deletes the given rows (any order, duplicates and rows out of
// range ignored), then renumbers every row. Nothing happens for an empty set.
void DeleteSelectedRows(DeviceTable& table, const std::vector<int>& selectedRows);

// Sets every row-number cell to the row's 1-based position.
void RenumberRows(DeviceTable& table);

}  // namespace tabrix
