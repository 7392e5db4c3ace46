/*
 * Checks the undo history kept over a DeviceTable. TableHistory works on the caller's own table:
 * SetCell and Replace change it and record a labelled step, and Undo and Redo move it between the
 * recorded states. The saved mark is a place in that sequence, so IsModified depends on where
 * undoing has led and on whether the saved state can still be reached.
 */
#include "tabrix/table/table_history.h"

#include <gtest/gtest.h>

#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

DeviceTable TableOf(int rows) {
  DeviceTable table;
  for (int r = 0; r < rows; ++r) {
    InsertPlaceholderRow(table);
    table.SetCellText(r, kColumnName, u"dev" + DecimalText(r + 1));
  }
  return table;
}

TEST(TableHistoryTest, UndoAndRedoOfEveryKindOfStepRestoreTheTableExactly) {
  DeviceTable table = TableOf(4);
  table.SetColumnWidth(kColumnName, 77);
  // Taken after the width is set, so the state to return to has a width other than the default
  // 150.
  const DeviceTable original = table;
  TableHistory history(table);

  // The leading space must come through undo and redo unchanged, as must the tab and line break in
  // the next step.
  ASSERT_TRUE(history.SetCell(1, kColumnIp, u" 10.0.0.1", u"edit"));
  DeviceTable pasted = table;
  InsertPlaceholderRow(pasted);
  pasted.SetCellText(4, kColumnGateway, u"a\tb\r\nc");
  ASSERT_TRUE(history.Replace(pasted, u"paste"));
  DeviceTable deleted = table;
  // The edit is made on a copy and handed over finished, so the rows deleted and the renumbering
  // form one step.
  DeleteSelectedRows(deleted, {0, 2});
  ASSERT_TRUE(history.Replace(deleted, u"delete"));
  const DeviceTable last = table;

  EXPECT_EQ(history.UndoLabel(), u"delete");
  while (history.CanUndo()) history.Undo();
  EXPECT_TRUE(SameTable(table, original));
  EXPECT_FALSE(history.IsModified());
  while (history.CanRedo()) history.Redo();
  EXPECT_TRUE(SameTable(table, last));
  EXPECT_TRUE(history.IsModified());
}

TEST(TableHistoryTest, UnchangedTextOrMissingCellMakesNoStep) {
  DeviceTable table = TableOf(1);
  TableHistory history(table);
  // The cell already reads dev1, so there is nothing to undo; the next two calls name a row and a
  // column that do not exist.
  EXPECT_FALSE(history.SetCell(0, kColumnName, u"dev1", u"edit"));
  EXPECT_FALSE(history.SetCell(5, kColumnName, u"x", u"edit"));
  EXPECT_FALSE(history.SetCell(0, 6, u"x", u"edit"));
  EXPECT_FALSE(history.Replace(table, u"same"));
  EXPECT_FALSE(history.CanUndo());
  EXPECT_FALSE(history.IsModified());
}

TEST(TableHistoryTest, ChangeMarkFollowsTheSavedState) {
  DeviceTable table = TableOf(1);
  TableHistory history(table);
  history.SetCell(0, kColumnName, u"a", u"edit");
  history.MarkSaved();
  EXPECT_FALSE(history.IsModified());
  history.SetCell(0, kColumnName, u"b", u"edit");
  EXPECT_TRUE(history.IsModified());
  history.Undo();
  EXPECT_FALSE(history.IsModified());  // back to what the file holds
  // This goes one step before the save, to dev1, while the saved state holds a.
  history.Undo();
  EXPECT_TRUE(history.IsModified());
  // A new change after undoing past the saved state makes it unreachable.
  history.SetCell(0, kColumnName, u"c", u"edit");
  // The history now runs from dev1 to c. The saved a lies on neither side, so both the undo and
  // the redo must leave the table modified.
  history.Undo();
  history.Redo();
  EXPECT_TRUE(history.IsModified());
  history.Undo();
  EXPECT_TRUE(history.IsModified());
}

TEST(TableHistoryTest, NewChangeDropsTheUndoneSteps) {
  DeviceTable table = TableOf(1);
  TableHistory history(table);
  history.SetCell(0, kColumnName, u"a", u"first");
  history.Undo();
  history.SetCell(0, kColumnIp, u"b", u"second");
  EXPECT_FALSE(history.CanRedo());
  EXPECT_EQ(history.UndoLabel(), u"second");
  history.Undo();
  EXPECT_FALSE(history.CanUndo());
  // The first step was undone before the second was made, so undoing the second must not bring
  // back a.
  EXPECT_EQ(table.CellText(0, kColumnName), u"dev1");
}

TEST(TableHistoryTest, OldestStepsGoWhenTheCopiesGrowTooLarge) {
  // The table holds about half of kMaxKeptCells, so the copies for three whole-table steps exceed
  // the limit and the oldest must go.
  DeviceTable table = TableOf(static_cast<int>(kMaxKeptCells / kDeviceColumnCount / 2));
  TableHistory history(table);
  for (int i = 0; i < 3; ++i) {
    DeviceTable next = table;
    next.SetCellText(0, kColumnName, u"step" + DecimalText(i));
    history.Replace(std::move(next), u"replace");
  }
  int undone = 0;
  while (history.Undo()) ++undone;
  // The bounds leave open how many steps survive: at least one must go and at least one must stay.
  EXPECT_LT(undone, 3);
  EXPECT_GE(undone, 1);
  // The saved state is gone with the dropped steps: the table stays modified.
  EXPECT_TRUE(history.IsModified());
}

}  // namespace
}  // namespace tabrix
