#include "tabrix/table/device_table.h"

#include <algorithm>
#include <atomic>

#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

const std::u16string kEmpty;

const std::array<std::u16string, kDeviceColumnCount> kHeaders = {
    u"序号", u"编号", u"名称", u"IP", u"mask", u"gateway"};

bool ValidColumn(int column) { return column >= 0 && column < kDeviceColumnCount; }

}  // namespace

std::uint64_t NewRowIdentity() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

DeviceTable::DeviceTable() { ResetDeviceTable(kDeviceColumnCount); }

void DeviceTable::ResetDeviceTable(int columnCount) {
  if (columnCount != kDeviceColumnCount) return;
  m_rows.clear();
  m_headers.assign(kHeaders.begin(), kHeaders.end());
  m_widths.assign(kDeviceColumnCount, kDefaultColumnWidth);
}

const std::u16string& DeviceTable::CellText(int row, int column) const {
  if (row < 0 || row >= RowCount() || !ValidColumn(column)) return kEmpty;
  return m_rows[row].cells[column];
}

void DeviceTable::SetCellText(int row, int column, std::u16string text) {
  if (row < 0 || row >= RowCount() || !ValidColumn(column)) return;
  m_rows[row].cells[column] = std::move(text);
}

int DeviceTable::InsertRow(int position, std::u16string rowNumberText) {
  position = std::clamp(position, 0, RowCount());
  DeviceRow row;
  row.cells[kColumnRowNumber] = std::move(rowNumberText);
  m_rows.insert(m_rows.begin() + position, std::move(row));
  return position;
}

void DeviceTable::SetRowIdentity(int row, std::uint64_t identity) {
  if (row >= 0 && row < RowCount()) m_rows[row].identity = identity;
}

void DeviceTable::DeleteRow(int row) {
  if (row < 0 || row >= RowCount()) return;
  m_rows.erase(m_rows.begin() + row);
}

void DeviceTable::ReorderRows(const std::vector<int>& order) {
  if (order.size() != m_rows.size()) return;
  std::vector<char> taken(m_rows.size(), 0);
  for (int from : order) {
    if (from < 0 || from >= RowCount() || taken[from]) return;
    taken[from] = 1;
  }
  std::vector<DeviceRow> rows;
  rows.reserve(m_rows.size());
  for (int from : order) rows.push_back(std::move(m_rows[from]));
  m_rows = std::move(rows);
}

const std::u16string& DeviceTable::ColumnHeader(int column) const {
  if (column < 0 || column >= ColumnCount()) return kEmpty;
  return m_headers[column];
}

int DeviceTable::ColumnWidth(int column) const {
  if (column < 0 || column >= static_cast<int>(m_widths.size())) return 0;
  return m_widths[column];
}

void DeviceTable::SetColumnWidth(int column, int widthPixels) {
  if (column < 0 || column >= static_cast<int>(m_widths.size())) return;
  m_widths[column] = widthPixels;
}

int InsertPlaceholderRow(DeviceTable& table) {
  const int n = table.RowCount();
  const int index = table.InsertRow(n, DecimalText(n + 1));
  for (int column = 1; column < kDeviceColumnCount; ++column)
    table.SetCellText(index, column, u"添加一行");
  return index;
}

void DeleteSelectedRows(DeviceTable& table, const std::vector<int>& selectedRows) {
  if (selectedRows.empty()) return;
  // Deleting from the bottom keeps the indexes of the rows still to go valid.
  std::vector<int> rows = selectedRows;
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) table.DeleteRow(*it);
  RenumberRows(table);
}

void RenumberRows(DeviceTable& table) {
  for (int r = 0; r < table.RowCount(); ++r)
    table.SetCellText(r, kColumnRowNumber, DecimalText(r + 1));
}

}  // namespace tabrix
