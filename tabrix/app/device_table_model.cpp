/*
 * Serves cells, headers and tints to the grid from the shared table and turns editing commands
 * into steps of the undo history. Paste, sort and row deletion work on a copy of the table and
 * hand it to ReplaceTable, which drops it when nothing differs. A single-cell edit goes straight
 * to the history. The view hears of a change in the matching way: dataChanged for one cell, a row
 * insertion for an appended row, a model reset for larger steps.
 */
#include "tabrix/app/device_table_model.h"

#include <algorithm>

#include "tabrix/app/qt_text.h"

namespace tabrix {

DeviceTableModel::DeviceTableModel(DeviceTable& table, TableHistory& history, QObject* parent)
    : QAbstractTableModel(parent), m_table(table), m_history(history) {}

int DeviceTableModel::rowCount(const QModelIndex& parent) const {
  // A valid parent asks for the children of a cell; a flat table has none, so the answer is 0.
  return parent.isValid() ? 0 : m_table.RowCount();
}

int DeviceTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_table.ColumnCount();
}

QVariant DeviceTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole)
    return ToQ(m_table.CellText(index.row(), index.column()));
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  if (role == Qt::BackgroundRole) {
    // m_tints is sorted by row, so the search lands on the row's first tint and the loop stops at
    // the next row. The first tint that fits wins: with {3, -1} stored before {3, 2}, cell (3, 2)
    // gets the whole-row colour.
    const auto first = std::lower_bound(
        m_tints.begin(), m_tints.end(), index.row(),
        [](const Tint& tint, int row) { return tint.row < row; });
    for (auto it = first; it != m_tints.end() && it->row == index.row(); ++it)
      if (it->column == index.column() || it->column < 0) return it->color;
  }
  return {};
}

QVariant DeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= m_table.ColumnCount()) return {};
  if (role == Qt::DisplayRole) return ToQ(m_table.ColumnHeader(section));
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
  // The row number is the row's position; no edit may change it.
  if (column == kColumnRowNumber) return;
  if (!m_history.SetCell(row, column, std::move(text), u"编辑单元格")) return;
  const QModelIndex changed = index(row, column);
  emit dataChanged(changed, changed);
  emit historyChanged();
}

int DeviceTableModel::AppendPlaceholderRow() {
  const int n = m_table.RowCount();
  // The row goes into a copy first, because beginInsertRows has to be called before the real table
  // grows. The announced position is the old row count: with 5 rows, row 5.
  DeviceTable after = m_table;
  const int row = InsertPlaceholderRow(after);
  beginInsertRows(QModelIndex(), n, n);
  m_history.Replace(std::move(after), u"插入一行");
  endInsertRows();
  emit historyChanged();
  return row;
}

void DeviceTableModel::DeleteRows(const std::vector<int>& rows) {
  if (rows.empty()) return;
  DeviceTable after = m_table;
  DeleteSelectedRows(after, rows);
  ReplaceTable(std::move(after), u"删除行");
}

int DeviceTableModel::Paste(int row, int column, const TextBlock& block) {
  DeviceTable after = m_table;
  const int leftOut = PasteBlock(after, row, column, block);
  ReplaceTable(std::move(after), u"粘贴");
  return leftOut;
}

void DeviceTableModel::Sort(int column, bool ascending) {
  DeviceTable after = m_table;
  SortRows(after, column, ascending);
  ReplaceTable(std::move(after), u"排序");
}

void DeviceTableModel::ResetTable(int columnCount) {
  beginResetModel();
  m_table.ResetDeviceTable(columnCount);
  m_history.Reset();
  endResetModel();
  emit historyChanged();
}

bool DeviceTableModel::ReplaceTable(DeviceTable table, std::u16string label) {
  if (SameTable(m_table, table)) return false;
  beginResetModel();
  m_history.Replace(std::move(table), std::move(label));
  endResetModel();
  emit historyChanged();
  return true;
}

void DeviceTableModel::ApplyChange(const TableChange& change) {
  // Undo and Redo have already announced a whole-table step by a model reset, so only a
  // single-cell step needs dataChanged here.
  if (!change.wholeTable) {
    const QModelIndex changed = index(change.row, change.column);
    emit dataChanged(changed, changed);
  }
  emit historyChanged();
}

bool DeviceTableModel::Undo() {
  if (!m_history.CanUndo()) return false;
  // A whole-table step may change the row count: the view starts afresh.
  const bool whole = m_history.UndoIsWholeTable();
  if (whole) beginResetModel();
  // The result is dereferenced below without a test because CanUndo has already held.
  const auto change = m_history.Undo();
  if (whole) endResetModel();
  ApplyChange(*change);
  return true;
}

bool DeviceTableModel::Redo() {
  if (!m_history.CanRedo()) return false;
  const bool whole = m_history.RedoIsWholeTable();
  if (whole) beginResetModel();
  const auto change = m_history.Redo();
  if (whole) endResetModel();
  ApplyChange(*change);
  return true;
}

void DeviceTableModel::SetTints(std::vector<Tint> tints) {
  // data() relies on this order for its binary search. The sort is stable, so tints of one row
  // keep the caller's order, which decides the winner.
  std::stable_sort(tints.begin(), tints.end(),
                   [](const Tint& a, const Tint& b) { return a.row < b.row; });
  m_tints = std::move(tints);
  // An empty table has no corner cells to name. Only the background role is announced, so
  // listeners can tell a tint from a change of content.
  if (m_table.RowCount() > 0)
    emit dataChanged(index(0, 0), index(m_table.RowCount() - 1, m_table.ColumnCount() - 1),
                     {Qt::BackgroundRole});
}

}  // namespace tabrix
