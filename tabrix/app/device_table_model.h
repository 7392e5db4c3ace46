// The grid's view of the device table. The model does not own the table: the
// main dialog does, and every change made while the grid shows it goes
// through the operations below so that the view hears of it.
// User-interface thread only.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "tabrix/table/device_table.h"

namespace tabrix {

class DeviceTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit DeviceTableModel(DeviceTable& table, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // Label editing is on for the row-number column, as in a list view, but
  // every label edit is refused: setData never changes anything.
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  const DeviceTable& Table() const { return m_table; }

  void SetCell(int row, int column, std::u16string text);
  int AppendPlaceholderRow();
  void DeleteRows(const std::vector<int>& rows);
  void ResetTable(int columnCount);
  // Takes a table worked on elsewhere (an import); the view is reset only when
  // something differs, so a cancelled import keeps the selection and the
  // widths the user dragged. Tells whether it changed.
  bool ReplaceTable(DeviceTable table);

 private:
  DeviceTable& m_table;
};

}  // namespace tabrix
