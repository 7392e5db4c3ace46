#include "tabrix/app/device_table_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace tabrix {
namespace {

// Qt's model tester checks every signal and answer of the model while each
// kind of change, undo and redo runs; a broken promise to the views aborts.
TEST(DeviceTableModelTest, KeepsQtsModelRulesThroughEveryChangeUndoAndRedo) {
  DeviceTable table;
  TableHistory history(table);
  DeviceTableModel model(table, history);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy changes(&model, &DeviceTableModel::historyChanged);

  for (int i = 0; i < 4; ++i) model.AppendPlaceholderRow();
  model.SetCell(1, kColumnName, u"n");
  model.SetCell(1, kColumnRowNumber, u"9");  // the row number is never edited
  EXPECT_EQ(table.CellText(1, kColumnRowNumber), u"2");
  model.Paste(3, kColumnIp, {{u"10.0.0.1"}, {u"10.0.0.2"}, {u"10.0.0.3"}});
  EXPECT_EQ(model.rowCount(), 6);
  model.DeleteRows({0, 5});
  model.Sort(kColumnIp, false);
  model.SetTints({{0, kColumnIp, Qt::red}, {1, -1, Qt::yellow}});
  EXPECT_EQ(model.data(model.index(0, kColumnIp), Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
  EXPECT_EQ(model.data(model.index(1, kColumnMask), Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
  EXPECT_FALSE(model.data(model.index(2, kColumnIp), Qt::BackgroundRole).isValid());
  while (model.Undo()) {
  }
  EXPECT_EQ(model.rowCount(), 0);
  while (model.Redo()) {
  }
  EXPECT_EQ(model.rowCount(), 4);
  model.ResetTable(kDeviceColumnCount);
  EXPECT_FALSE(history.CanUndo());
  EXPECT_GE(changes.count(), 10);
}

}  // namespace
}  // namespace tabrix
