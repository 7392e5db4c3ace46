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
#include <vector>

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

struct DeviceRow {
  std::array<std::u16string, kDeviceColumnCount> cells;
  // Which device this row is, whatever its position: copies of a table (the
  // undo history's, the saved state's) share it, so a save can tell where a
  // row of the workbook went after rows were deleted, inserted or sorted.
  // Made afresh for every new row; never shown or written.
  std::uint64_t identity = NewRowIdentity();
};

class DeviceTable {
 public:
  DeviceTable();

  // With 6: drops every row and column and sets up the six standard columns,
  // each 150 pixels wide. With any other count nothing changes.
  void ResetDeviceTable(int columnCount);

  int RowCount() const { return static_cast<int>(m_rows.size()); }
  int ColumnCount() const { return static_cast<int>(m_headers.size()); }

  // Empty text for a row or column that does not exist.
  const std::u16string& CellText(int row, int column) const;
  // Ignored for a row or column that does not exist.
  void SetCellText(int row, int column, std::u16string text);

  // Inserts a row at position (clamped to [0, RowCount()]) whose row-number
  // cell is rowNumberText and whose other cells are empty; gives its index.
  int InsertRow(int position, std::u16string rowNumberText);
  // Ignored for a row that does not exist.
  void DeleteRow(int row);
  // Puts the rows in a new order: row i becomes the row that was at order[i].
  // Ignored unless order holds every index of the table exactly once.
  void ReorderRows(const std::vector<int>& order);

  const std::u16string& ColumnHeader(int column) const;
  int ColumnWidth(int column) const;
  void SetColumnWidth(int column, int widthPixels);

  const std::vector<DeviceRow>& Rows() const { return m_rows; }
  // Makes `row` the same device as a row of another table (an autosave read
  // back names the workbook rows its rows came from). Ignored for a row that
  // does not exist.
  void SetRowIdentity(int row, std::uint64_t identity);

 private:
  std::vector<DeviceRow> m_rows;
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
