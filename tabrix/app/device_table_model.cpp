#include "tabrix/app/device_table_model.h"

#include "tabrix/app/qt_text.h"

namespace tabrix {
namespace {

bool SameTable(const DeviceTable& a, const DeviceTable& b) {
  if (a.RowCount() != b.RowCount() || a.ColumnCount() != b.ColumnCount()) return false;
  for (int c = 0; c < a.ColumnCount(); ++c)
    if (a.ColumnHeader(c) != b.ColumnHeader(c) || a.ColumnWidth(c) != b.ColumnWidth(c))
      return false;
  for (int r = 0; r < a.RowCount(); ++r)
    if (a.Rows()[r].cells != b.Rows()[r].cells) return false;
  return true;
}

}  // namespace

DeviceTableModel::DeviceTableModel(DeviceTable& table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table) {}

int DeviceTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_table.RowCount();
}

int DeviceTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_table.ColumnCount();
}

QVariant DeviceTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole)
    return ToQString(m_table.CellText(index.row(), index.column()));
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  return {};
}

QVariant DeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) return ToQString(m_table.ColumnHeader(section));
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  return {};
}

Qt::ItemFlags DeviceTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags result = QAbstractTableModel::flags(index);
  if (index.isValid() && index.column() == kColumnRowNumber) result |= Qt::ItemIsEditable;
  return result;
}

bool DeviceTableModel::setData(const QModelIndex&, const QVariant&, int) { return false; }

void DeviceTableModel::SetCell(int row, int column, std::u16string text) {
  if (row < 0 || row >= m_table.RowCount() || column < 0 || column >= m_table.ColumnCount())
    return;
  m_table.SetCellText(row, column, std::move(text));
  const QModelIndex changed = index(row, column);
  emit dataChanged(changed, changed);
}

int DeviceTableModel::AppendPlaceholderRow() {
  const int n = m_table.RowCount();
  beginInsertRows(QModelIndex(), n, n);
  const int row = InsertPlaceholderRow(m_table);
  endInsertRows();
  return row;
}

void DeviceTableModel::DeleteRows(const std::vector<int>& rows) {
  if (rows.empty()) return;
  beginResetModel();
  DeleteSelectedRows(m_table, rows);
  endResetModel();
}

void DeviceTableModel::ResetTable(int columnCount) {
  beginResetModel();
  m_table.ResetDeviceTable(columnCount);
  endResetModel();
}

bool DeviceTableModel::ReplaceTable(DeviceTable table) {
  if (SameTable(m_table, table)) return false;
  beginResetModel();
  m_table = std::move(table);
  endResetModel();
  return true;
}

}  // namespace tabrix
