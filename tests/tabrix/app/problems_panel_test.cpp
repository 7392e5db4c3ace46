/*
 * Checks a panel that lists the problems of a device table, first standing alone over a fixed
 * table and then inside a shown dialog. The lone panel's faults are compared with what CheckRow
 * says row by row, so the expectation follows the row check instead of repeating its rules. In the
 * dialog tests a table goes into the model, the list is refreshed or given an engine failure, and
 * a mouse click on an item must move the grid's selection. Items are found by their index in
 * Problems(), which relies on the list keeping the same order.
 */
#include "tabrix/app/problems_panel.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QTest>
#include <algorithm>

#include "tabrix/app/device_table_model.h"
#include "tabrix/app/dialog_builder.h"
#include "tabrix/app/tabrix_dlg.h"
#include "tabrix/generate/row_check.h"
#include "tabrix/generate/show_error.h"
#include "tests/tabrix/app/dialog_fixture.h"

namespace tabrix {
namespace {

// The faults and slips a person makes in a day's table.
const TextRow kMixedRows[] = {
    {u"1010101101", u"101室", u"192.168.1.11", u"255.255.255.0", u"192.168.1.1"},
    {u"", u"", u"", u"", u""},                                                       // empty row
    {u"101010110 ", u"102室", u"192.168.1.12", u"255.255.255.0", u"192.168.1.1"},   // trailing space
    {u"7010101103", u"103室", u"192.168.1.13", u"255.255.255.0", u"192.168.1.1"},   // first digit
    {u"1010101104", u"104室", u"3232235790", u"255.255.255.0", u"192.168.1.1"},     // IP as a number
    {u"1010101105", u"105室", u"192.168.1.15", u"255.255.255.0 ", u"192.168.1.1"},  // mask space
    {u"1010101101", u"106室", u"192.168.1.16", u"255.255.255.0", u"192.168.1.1"},   // same number
    {u"1010101107", u"107室", u"192.168.1.17", u"255.255.255.0", u"192.168.1.300"}, // gateway
    {u"1010101108", u"", u"192.168.1.18", u"255.255.255.0", u"192.168.1.1"},        // no name
    {u"1010101109", u"一二三四五六七八九十一二三四五六七", u"192.168.1.19", u"255.255.255.0", u"192.168.1.1"},
    {u"1010101110", u"110室", u"192.168.001.020", u"255.255.255.0", u"192.168.1.1"},  // leading zeros
    {u"1010101111", u"111室", u"192.168.1.11", u"255.255.255.0", u"192.168.1.1"},   // same IP
};

DeviceTable MixedTable() { return TableOfRows(kMixedRows); }

TEST(ProblemsPanelTest, ListsExactlyTheRowChecksFaultsAndTheWarnings) {
  const DeviceTable table = MixedTable();
  ProblemsPanel panel(table);
  panel.Refresh();

  // Faults are compared as whole tuples in sequence, so a wrong earlier row, a changed message or
  // another order fails as surely as a missing fault. Messages count rows from 1, hence r + 1
  // below, while the row field counts from 0.
  std::vector<std::tuple<int, RowCheckResult, int, std::u16string>> expected, listed;
  for (int r = 0; r < table.RowCount(); ++r) {
    const RowCheck check = CheckRow(table, r);
    if (check.result != RowCheckResult::kPass)
      expected.emplace_back(r, check.result, check.earlierRow,
                            FormatErrorText(ErrorMessageOf(check.result), r + 1, check.earlierRow));
  }
  std::vector<std::pair<int, int>> warnings;
  for (const TableProblem& p : panel.Problems()) {
    if (p.level == ProblemLevel::kFault)
      listed.emplace_back(p.row, p.check.result, p.check.earlierRow, p.message);
    else
      warnings.emplace_back(p.row, p.column);
    EXPECT_FALSE(p.cause.empty()) << p.row;
  }
  EXPECT_EQ(listed, expected);
  // Rows 1, 2, 3, 6, 7, 9 and 11. The fixed count matters because two empty lists would also
  // compare equal above.
  EXPECT_EQ(expected.size(), 7u);
  // These rows pass CheckRow and so may appear only as warnings, one a row: the IP as a number,
  // the mask with a trailing space, the missing name and the IP with leading zeros.
  const std::vector<std::pair<int, int>> expectedWarnings = {
      {4, kColumnIp}, {5, kColumnMask}, {8, kColumnName}, {10, kColumnIp}};
  EXPECT_EQ(warnings, expectedWarnings);
  EXPECT_EQ(panel.List()->count(), static_cast<int>(panel.Problems().size()));

  // The causes in plain words, for the faults a person cannot see.
  auto causeOf = [&](int row) {
    // Takes the first problem of the row. A row without one gives an empty string, which fails the
    // three expectations below.
    for (const TableProblem& p : panel.Problems())
      if (p.row == row) return p.cause;
    return std::u16string();
  };
  EXPECT_EQ(causeOf(1), u"这是一个空行，没有任何内容");
  EXPECT_EQ(causeOf(2), u"编号中含有空格");
  // 3232235790 is 192 * 2^24 + 168 * 2^16 + 1 * 2^8 + 14, so the cause has to spell out the dotted
  // address.
  EXPECT_NE(causeOf(4).find(u"192.168.1.14"), std::u16string::npos);
}

using ProblemsPanelDialogTest = DialogTest;

TEST_F(ProblemsPanelDialogTest, ClickSelectsTheRowAndOpensTheCellAndTheListFollowsEdits) {
  CTabrixDlg dialog(Services());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.Model()->ReplaceTable(MixedTable(), u"test");
  ProblemsPanel* panel = dialog.Problems();
  panel->Refresh();
  int gatewayItem = -1;
  for (int i = 0; i < static_cast<int>(panel->Problems().size()); ++i)
    if (panel->Problems()[i].row == 7) gatewayItem = i;
  ASSERT_GE(gatewayItem, 0);
  QListWidget* list = panel->List();
  // Item views take mouse events on their viewport, and visualItemRect is in viewport coordinates,
  // so the click goes there and not to the list widget.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(gatewayItem)).center());
  auto* grid = FindControl<QTableView>(dialog, kIdGrid);
  EXPECT_EQ(grid->currentIndex().row(), 7);
  EXPECT_EQ(grid->currentIndex().column(), kColumnGateway);
  auto* editor = FindControl<QLineEdit>(dialog, kIdCellEditor);
  ASSERT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->text(), QStringLiteral("192.168.1.300"));
  // The faulty cell is tinted.
  EXPECT_TRUE(grid->model()->index(7, kColumnGateway).data(Qt::BackgroundRole).isValid());

  editor->setText(QStringLiteral("192.168.1.1"));
  QTest::keyClick(editor, Qt::Key_Return);
  // The list follows an edit only after its refresh delay; the extra 100 ms lets the timer fire
  // before the problems are read again.
  QTest::qWait(ProblemsPanel::kRefreshDelayMs + 100);
  for (const TableProblem& p : panel->Problems()) EXPECT_NE(p.row, 7);
  EXPECT_FALSE(grid->model()->index(7, kColumnGateway).data(Qt::BackgroundRole).isValid());
}

// A mask not contiguous, a gateway outside its subnet and a mask of
// 255.255.255.1: rows that pass the row check, each overlapping its
// neighbours' segment, so the engine would fail on each in turn.
const TextRow kNetworkSlips[] = {
    {u"1010101001", u"a", u"192.168.1.10", u"255.255.255.0", u"192.168.1.1"},
    {u"1010101002", u"b", u"192.168.1.11", u"255.255.255.0", u"192.168.1.1"},
    {u"1010101003", u"c", u"192.168.1.12", u"255.255.0.255", u"192.168.1.1"},
    {u"1010101004", u"d", u"192.168.2.10", u"255.255.255.0", u"192.168.2.1"},
    {u"1010101005", u"e", u"192.168.2.11", u"255.255.255.0", u"192.168.3.1"},
    {u"1010101006", u"f", u"192.168.4.10", u"255.255.255.0", u"192.168.4.1"},
    {u"1010101007", u"g", u"192.168.4.11", u"255.255.255.1", u"192.168.4.1"},
};

TEST_F(ProblemsPanelDialogTest, NetworkFaultsAreListedAtOnceAndAClickSelectsTheirRows) {
  CTabrixDlg dialog(Services());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.Model()->ReplaceTable(TableOfRows(kNetworkSlips), u"test");
  ProblemsPanel* panel = dialog.Problems();
  panel->Refresh();
  std::vector<int> anchors;
  for (const TableProblem& p : panel->Problems())
    if (p.level == ProblemLevel::kFault) anchors.push_back(p.row);
  EXPECT_EQ(anchors, (std::vector<int>{2, 4, 6}));

  // An engine failure said beside them adds nothing: they name it already.
  panel->SetEngineFailure(u"网段 1 与网段 2 重叠", std::vector<int>{0, 2});
  EXPECT_FALSE(panel->ShowsEngineFailure());
  EXPECT_EQ(panel->List()->count(), static_cast<int>(panel->Problems().size()));

  int gatewayFault = -1;
  // The level is compared too, so that a warning on row 4 could not be taken for the fault.
  for (int i = 0; i < static_cast<int>(panel->Problems().size()); ++i)
    if (panel->Problems()[i].row == 4 && panel->Problems()[i].level == ProblemLevel::kFault) gatewayFault = i;
  ASSERT_GE(gatewayFault, 0);
  QListWidget* list = panel->List();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(gatewayFault)).center());
  auto* grid = FindControl<QTableView>(dialog, kIdGrid);
  std::vector<int> selected;
  for (const QModelIndex& index : grid->selectionModel()->selectedRows()) selected.push_back(index.row());
  // selectedRows() promises no order, so the rows are sorted before the comparison.
  std::sort(selected.begin(), selected.end());
  // Row 3 shares the 192.168.2.x subnet with row 4 and is selected with it, while the current cell
  // stays on the gateway at fault.
  EXPECT_EQ(selected, (std::vector<int>{3, 4}));
  EXPECT_EQ(grid->currentIndex().row(), 4);
  EXPECT_EQ(grid->currentIndex().column(), kColumnGateway);
}

TEST_F(ProblemsPanelDialogTest, AnEngineFailureWithoutNetworkFaultsSelectsItsRows) {
  CTabrixDlg dialog(Services());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // Two rows with the same mask and gateway and different addresses give no network fault, so the
  // engine failure is not suppressed as in the test above.
  dialog.Model()->ReplaceTable(TableOfRows(std::vector<TextRow>{kNetworkSlips[0], kNetworkSlips[1]}), u"test");
  ProblemsPanel* panel = dialog.Problems();
  panel->SetEngineFailure(u"写不了 tabrix.txt", std::vector<int>{0, 1});
  ASSERT_TRUE(panel->ShowsEngineFailure());
  QListWidget* list = panel->List();
  // With no problems in the table, the engine failure is the list's first item, and clicking it
  // selects the rows passed to SetEngineFailure.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
  auto* grid = FindControl<QTableView>(dialog, kIdGrid);
  EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 2);
}

}  // namespace
}  // namespace tabrix
