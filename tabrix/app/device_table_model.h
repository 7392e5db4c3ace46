// The grid's view of the device table. The model does not own the table: the
// main dialog does. Every change made while the grid shows it goes through
// the operations below, which record it in the table's undo history and tell
// the view; historyChanged() follows every change, undo and redo (the title's
// change mark, the problems panel and the autosave listen to it).
// User-interface thread only.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <vector>

#include "tabrix/table/device_table.h"
#include "tabrix/table/table_edits.h"
#include "tabrix/table/table_history.h"

namespace tabrix {

class DeviceTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  DeviceTableModel(DeviceTable& table, TableHistory& history, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // Label editing is on for the row-number column, as in a list view, but
  // every label edit is refused: setData never changes anything.
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  const DeviceTable& Table() const { return m_table; }
  TableHistory& History() { return m_history; }

  void SetCell(int row, int column, std::u16string text);
  int AppendPlaceholderRow();
  void DeleteRows(const std::vector<int>& rows);
  // Gives the number of columns left out beyond gateway.
  int Paste(int row, int column, const TextBlock& block);
  void Sort(int column, bool ascending);
  void ResetTable(int columnCount);
  // Takes a table worked on elsewhere (an import) as one undoable step; the
  // view is reset only when something differs, so a cancelled import keeps
  // the selection and the widths the user dragged. Tells whether it changed.
  bool ReplaceTable(DeviceTable table, std::u16string label);
  bool Undo();
  bool Redo();

  // Cells to tint (the problems panel's faults and warnings); by row, then
  // column; a column of -1 tints the whole row.
  struct Tint {
    int row;
    int column;
    QColor color;
  };
  void SetTints(std::vector<Tint> tints);

 signals:
  void historyChanged();

 private:
  void ApplyChange(const TableChange& change);

  DeviceTable& m_table;
  TableHistory& m_history;
  std::vector<Tint> m_tints;
};

}  // namespace tabrix
