/*
 * Drives the whole window much as a user does, with button clicks, mouse presses and keys, and
 * checks the device table, the cell editor and the window state that result. Edits start with a
 * double click on the grid, run through one shared line editor and end up in the table, which the
 * tests read back directly. Questions, file picks and opened files go to fakes. Tests of the about
 * box and the context menu queue a timer first, because the call that opens them does not return
 * until they are closed.
 */
#include "tabrix/app/tabrix_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "tabrix/app/device_table_model.h"
#include "tabrix/app/dialog_builder.h"
#include "tabrix/app/qt_text.h"
#include "tabrix/table/text_codec.h"
#include "tests/support/scratch_folder.h"
#include "tests/tabrix/app/dialog_fixture.h"

namespace tabrix {
namespace {

// m_dialog owns the window; m_grid and m_editor point to controls inside it and are valid only as
// long as it lives. A test that replaced the window would have to look both up again.
class TabrixDlgTest : public DialogTest {
 protected:
  TabrixDlgTest() {
    m_dialog = ShowDialog(Services());
    m_grid = ControlById<QTableView>(*m_dialog, kIdGrid);
    m_editor = ControlById<QLineEdit>(*m_dialog, kIdCellEditor);
  }

  // click() acts as a press on an enabled button but does not move the keyboard focus, which
  // matters to tests that press a button while the editor is open.
  void Click(int id) { ControlById<QPushButton>(*m_dialog, id)->click(); }
  QString Cell(int row, int column) const {
    return ToQString(m_dialog->Table().CellText(row, column));
  }
  QPoint CellCentre(int row, int column) const {
    return m_grid->visualRect(m_grid->model()->index(row, column)).center();
  }
  void DoubleClickCell(int row, int column) { DoubleClickAt(CellCentre(row, column)); }
  // A double click as the window system delivers it: a click, then the
  // second press as a double click.
  void DoubleClickAt(QPoint point) {
    QWidget* viewport = m_grid->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, point);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
  }
  // Names go to rows 0 to count - 1, so this expects an empty table; on a filled one it would
  // rename the first rows.
  void FillRows(int count) {
    for (int i = 0; i < count; ++i) Click(kIdInsertRow);
    for (int r = 0; r < count; ++r)
      m_dialog->Model()->SetCell(r, kColumnName, FromQString(QStringLiteral("dev%1").arg(r + 1)));
  }

  std::unique_ptr<CTabrixDlg> m_dialog;
  QTableView* m_grid = nullptr;
  QLineEdit* m_editor = nullptr;
};

TEST_F(TabrixDlgTest, StartsWithSixEmptyCentredColumnsHiddenEditorAndCheckedBox) {
  EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("Tabrix v2.3"));
  const QStringList headers = {"序号", "编号", "名称", "IP", "mask", "gateway"};
  ASSERT_EQ(m_grid->model()->columnCount(), 6);
  EXPECT_EQ(m_grid->model()->rowCount(), 0);
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(m_grid->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    EXPECT_EQ(m_grid->columnWidth(c), 150);
    EXPECT_EQ(m_grid->model()->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignCenter));
  }
  EXPECT_FALSE(m_editor->isVisible());
  EXPECT_TRUE(ControlById<QCheckBox>(*m_dialog, kIdNameChain)->isChecked());
  EXPECT_EQ(m_dialog->NameChain(), 1);
  EXPECT_TRUE(m_grid->showGrid());
  EXPECT_EQ(m_grid->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(m_grid->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(TabrixDlgTest, InsertRowThreeTimesNumbersRowsWithPlaceholders) {
  for (int i = 0; i < 3; ++i) Click(kIdInsertRow);
  ASSERT_EQ(m_grid->model()->rowCount(), 3);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(m_grid->model()->index(r, 0).data().toString(), QString::number(r + 1));
    for (int c = 1; c < 6; ++c) EXPECT_EQ(Cell(r, c), QStringLiteral("添加一行"));
  }
}

TEST_F(TabrixDlgTest, InsertRowWhileFirstSelectedAppendsAtEndAndKeepsSelection) {
  FillRows(2);
  m_grid->selectRow(0);
  Click(kIdInsertRow);
  ASSERT_EQ(m_dialog->Table().RowCount(), 3);
  EXPECT_EQ(Cell(0, kColumnName), QStringLiteral("dev1"));
  EXPECT_EQ(Cell(2, kColumnRowNumber), QStringLiteral("3"));
  const QModelIndexList selected = m_grid->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0].row(), 0);
}

TEST_F(TabrixDlgTest, DeleteRowsTwoAndFourOfFiveRenumbersTheRest) {
  FillRows(5);
  Click(kIdDeleteSelected);  // nothing selected: nothing happens, nothing asked
  EXPECT_EQ(m_dialog->Table().RowCount(), 5);
  EXPECT_TRUE(m_asker.asked.empty());

  auto* selection = m_grid->selectionModel();
  // Indexes 1 and 3 are dev2 and dev4. Select without Clear adds the second row to the selection,
  // and the selection must outlast the cancelled question, since the next click works on it.
  for (int row : {1, 3})
    selection->select(m_grid->model()->index(row, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  m_asker.answers = {1};  // 取消
  Click(kIdDeleteSelected);
  ASSERT_EQ(m_asker.asked.size(), 1u);
  EXPECT_EQ(m_asker.asked[0], u"删除选中的 2 行？");
  EXPECT_EQ(m_dialog->Table().RowCount(), 5);
  m_asker.answers = {0};  // 删除
  Click(kIdDeleteSelected);
  EXPECT_EQ(m_asker.asked.size(), 2u);
  ASSERT_EQ(m_dialog->Table().RowCount(), 3);
  const QStringList names = {"dev1", "dev3", "dev5"};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(Cell(r, kColumnRowNumber), QString::number(r + 1));
    EXPECT_EQ(Cell(r, kColumnName), names[r]);
  }
  // One undo brings both deleted rows back.
  m_dialog->OnUndo();
  EXPECT_EQ(m_dialog->Table().RowCount(), 5);
  EXPECT_EQ(Cell(1, kColumnName), QStringLiteral("dev2"));
}

TEST_F(TabrixDlgTest, DoubleClickOnRowNumberOrBelowLastRowOpensNoEditor) {
  FillRows(2);
  DoubleClickCell(1, kColumnRowNumber);
  EXPECT_FALSE(m_editor->isVisible());
  const QRect last = m_grid->visualRect(m_grid->model()->index(1, kColumnName));
  // Three row heights below the centre of the last row, index 1, is where index 4 would be, well
  // past the end of the table.
  DoubleClickAt(last.center() + QPoint(0, 3 * last.height()));
  EXPECT_FALSE(m_editor->isVisible());
  DoubleClickCell(1, kColumnName);
  EXPECT_TRUE(m_editor->isVisible());
}

TEST_F(TabrixDlgTest, EditorOpensOverTheCellWithItsTextAndCaretAtEnd) {
  FillRows(2);
  DoubleClickCell(1, kColumnName);
  ASSERT_TRUE(m_editor->isVisible());
  EXPECT_EQ(m_editor->text(), QStringLiteral("dev2"));
  EXPECT_EQ(m_editor->cursorPosition(), 4);
  EXPECT_FALSE(m_editor->hasSelectedText());
  const QRect cell = m_grid->visualRect(m_grid->model()->index(1, kColumnName));
  // visualRect is in viewport coordinates and the editor's geometry in the window's, so the corner
  // is mapped before comparing.
  EXPECT_EQ(m_editor->geometry(), QRect(m_grid->viewport()->mapTo(m_dialog.get(), cell.topLeft()), cell.size()));
}

TEST_F(TabrixDlgTest, EnterInEditorCommitsAndKeepsTheDialogOpen) {
  FillRows(1);
  DoubleClickCell(0, kColumnIp);
  m_editor->setText(QStringLiteral("10.0.0.5"));
  QTest::keyClick(m_editor, Qt::Key_Return);
  EXPECT_EQ(Cell(0, kColumnIp), QStringLiteral("10.0.0.5"));
  EXPECT_FALSE(m_editor->isVisible());
  EXPECT_TRUE(m_dialog->isVisible());
  EXPECT_EQ(m_dialog->result(), 0);
}

TEST_F(TabrixDlgTest, EscInEditorCancelsAndKeepsTheDialogOpen) {
  FillRows(1);
  DoubleClickCell(0, kColumnIp);
  m_editor->setText(QStringLiteral("typed"));
  QTest::keyClick(m_editor, Qt::Key_Escape);
  EXPECT_EQ(Cell(0, kColumnIp), QStringLiteral("添加一行"));
  EXPECT_FALSE(m_editor->isVisible());
  EXPECT_TRUE(m_dialog->isVisible());
  // The cancelled text does not come back when the focus moves on.
  Click(kIdInsertRow);
  EXPECT_EQ(Cell(0, kColumnIp), QStringLiteral("添加一行"));
}

TEST_F(TabrixDlgTest, EditingThenDoubleClickingAnotherCellStoresTheFirstText) {
  FillRows(2);
  DoubleClickCell(0, kColumnName);
  m_editor->setText(QStringLiteral("first"));
  // The double click begins with a plain click on another cell, while the editor still holds text
  // not yet stored. That text has to reach row 0 before the editor is moved and loaded with the
  // mask cell's text.
  DoubleClickCell(1, kColumnMask);
  EXPECT_EQ(Cell(0, kColumnName), QStringLiteral("first"));
  EXPECT_TRUE(m_editor->isVisible());
  EXPECT_EQ(m_editor->text(), QStringLiteral("添加一行"));
}

TEST_F(TabrixDlgTest, CommandStartedWhileEditingSeesTheEditedText) {
  FillRows(1);
  DoubleClickCell(0, kColumnGateway);
  m_editor->setText(QString());  // an empty text is stored as empty
  // click() leaves the focus in the editor, so the command cannot count on a lost focus to store
  // the text. The empty string replaces the placeholder instead of being taken for no change.
  Click(kIdInsertRow);
  EXPECT_EQ(Cell(0, kColumnGateway), QString());
  EXPECT_FALSE(m_editor->isVisible());
}

TEST_F(TabrixDlgTest, LabelEditOfRowNumberIsRefused) {
  FillRows(1);
  QAbstractItemModel* model = m_grid->model();
  // The model refuses direct label edits in 名称 as well as 序号; the tests change cells through the
  // editor or SetCell.
  EXPECT_FALSE(model->setData(model->index(0, 0), QStringLiteral("9")));
  EXPECT_FALSE(model->setData(model->index(0, 2), QStringLiteral("x")));
  EXPECT_EQ(Cell(0, kColumnRowNumber), QStringLiteral("1"));
  EXPECT_EQ(Cell(0, kColumnName), QStringLiteral("dev1"));
}

// Enter outside the editor no longer ends the program (a deliberate change:
// it was the commonest way to lose the table); Esc and 退出 still do when
// there is nothing unsaved.
TEST_F(TabrixDlgTest, EnterOutsideTheEditorKeepsTheDialogEscAndExitEndIt) {
  FillRows(2);
  const test_support::ScratchFolder scratch;
  const auto saved = scratch.Path("tabrix_dlg_enter.csv");
  m_picker.answer = FromUtf8(saved.string());
  ASSERT_TRUE(m_dialog->OnSave());  // nothing unsaved: no question on the way out
  std::filesystem::remove(saved);
  m_asker.asked.clear();
  m_grid->setFocus();
  m_grid->setCurrentIndex(m_grid->model()->index(0, kColumnName));
  QTest::keyClick(m_grid, Qt::Key_Return);
  EXPECT_TRUE(m_dialog->isVisible());
  EXPECT_EQ(m_grid->currentIndex().row(), 1);  // one row down, as in a spreadsheet
  QTest::keyClick(m_dialog.get(), Qt::Key_Enter);
  EXPECT_TRUE(m_dialog->isVisible());

  QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
  EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
  EXPECT_FALSE(m_dialog->isVisible());

  // Closing hides the window without destroying it, so the same one is shown again to try the
  // second way out.
  m_dialog->show();
  Click(kIdCancel);  // 退出
  EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
  EXPECT_FALSE(m_dialog->isVisible());
  EXPECT_TRUE(m_asker.asked.empty());
}

TEST_F(TabrixDlgTest, NameChainToggledTwiceIsOnAgain) {
  auto* box = ControlById<QCheckBox>(*m_dialog, kIdNameChain);
  box->click();
  EXPECT_EQ(m_dialog->NameChain(), 0);
  EXPECT_FALSE(box->isChecked());
  box->click();
  EXPECT_EQ(m_dialog->NameChain(), 1);
  EXPECT_TRUE(box->isChecked());
}

TEST_F(TabrixDlgTest, AboutEntryOpensTheAboutBox) {
  QString title;
  // The about box is modal and OnSysCommand does not return until it closes, so the timer is set
  // first. It fires in the box's own event loop, reads the title and presses OK. Without a modal
  // box it returns early, the title stays empty and the check fails.
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    title = modal->windowTitle();
    ControlById<QPushButton>(*modal, kIdOk)->click();
  });
  m_dialog->OnSysCommand(kIdmAboutBox | 0x3);  // low bits belong to the window manager
  EXPECT_EQ(title, QStringLiteral("关于 Tabrix"));
}

TEST_F(TabrixDlgTest, RightClickOnTheGridOffersTheAboutEntry) {
  QStringList entries;
  // Set before the event is sent, because the menu runs its own loop inside sendEvent. Texts are
  // copied before the popup closes; if no popup is open the list stays empty and the ASSERT below
  // stops the test.
  QTimer::singleShot(0, [&] {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) return;
    for (QAction* action : popup->actions()) entries << action->text();
    popup->close();
  });
  const QPoint point(10, 10);
  QContextMenuEvent event(QContextMenuEvent::Mouse, point, m_grid->viewport()->mapToGlobal(point));
  QApplication::sendEvent(m_grid->viewport(), &event);
  ASSERT_FALSE(entries.isEmpty());
  EXPECT_EQ(entries.back(), QStringLiteral("关于 Tabrix(&A)..."));
}

TEST_F(TabrixDlgTest, HelpOpensUserGuideBesideProgramOrNothing) {
  const test_support::ScratchFolder scratch;
  const auto work = scratch.Root();
  const auto previous = std::filesystem::current_path();
  // The guide is looked for in the working folder, so the test moves there. That folder belongs to
  // the whole process and not just to this test.
  std::filesystem::current_path(work);
  Click(kIdHelp);
  EXPECT_TRUE(m_opener.opened.empty());
  { std::ofstream(work / "help.CHM") << "x"; }
  Click(kIdHelp);
  // Put back before the ASSERT, which would return on failure and leave later tests in a scratch
  // folder that is gone.
  std::filesystem::current_path(previous);
  ASSERT_EQ(m_opener.opened.size(), 1u);
  EXPECT_EQ(m_opener.opened[0], work / "help.CHM");
}

}  // namespace
}  // namespace tabrix
