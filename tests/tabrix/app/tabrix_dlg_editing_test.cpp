// The window's ways of keeping work: the save question on every way out, the
// change mark, the autosave and its recovery, undo and redo, and the
// spreadsheet habits (paste, copy, Delete, Tab, find, sort).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "common/qt/background_work.h"
#include "tabrix/app/device_table_model.h"
#include "tabrix/app/dialog_builder.h"
#include "tabrix/app/qt_text.h"
#include "tabrix/app/tabrix_dlg.h"
#include "tabrix/table/autosave_file.h"
#include "tabrix/table/text_codec.h"
#include "tests/support/scratch_folder.h"
#include "tests/tabrix/app/dialog_fixture.h"

namespace tabrix {
namespace {

namespace fs = std::filesystem;

// The window autosaves into the test's own scratch folder, which is also where the tests save
// tables and look for orphaned files. Answers are put into m_asker and m_picker before the action,
// since the question comes up inside the action itself.
class TabrixDlgEditingTest : public DialogTest {
 protected:
  void SetUp() override { m_dialog = MakeDialog(); }
  void TearDown() override { m_dialog.reset(); }

  std::unique_ptr<CTabrixDlg> MakeDialog() {
    TabrixServices services = Services();
    services.autosaveFolder = m_folder;
    return ShowDialog(std::move(services));
  }

  QTableView* Grid() const { return ControlById<QTableView>(*m_dialog, kIdGrid); }
  QLineEdit* Editor() const { return ControlById<QLineEdit>(*m_dialog, kIdCellEditor); }
  DeviceTableModel* Model() const { return m_dialog->Model(); }
  // Each row takes an insert and a cell edit, both of which undo has to take back. A count of 3 on
  // an empty table gives dev1 to dev3.
  void FillRows(int count) {
    for (int i = 0; i < count; ++i) {
      const int row = Model()->AppendPlaceholderRow();
      Model()->SetCell(row, kColumnName, u"dev" + DecimalText(row + 1));
    }
  }
  std::u16string SavePath(const char* name) const { return FromUtf8((m_folder / name).string()); }

  test_support::ScratchFolder m_scratch;
  // Initialised from m_scratch, so it has to be declared after it.
  fs::path m_folder = m_scratch.Root();
  std::unique_ptr<CTabrixDlg> m_dialog;
};

// Every way out with unsaved changes asks "表格已修改，是否保存？": 保存
// saves and ends, 不保存 ends, 取消 (or Esc on the question) keeps working.
TEST_F(TabrixDlgEditingTest, EveryWayOutAsksToSaveUnsavedChanges) {
  using Road = std::function<void(CTabrixDlg&)>;
  const std::pair<const char*, Road> roads[] = {
      {"退出", [](CTabrixDlg& d) { ControlById<QPushButton>(d, kIdCancel)->click(); }},
      {"Esc", [](CTabrixDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
      {"close box", [](CTabrixDlg& d) { d.close(); }},
  };
  // Three ways out times three answers make nine runs, each on a new window with one unsaved row.
  for (const auto& [name, road] : roads) {
    for (const int answer : {kAnswerCancel, kAnswerDiscard, kAnswerSave}) {
      SCOPED_TRACE(std::string(name) + " answer " + std::to_string(answer));
      m_dialog = MakeDialog();
      m_asker.asked.clear();
      m_asker.choices.clear();
      FillRows(1);
      m_picker.answer = SavePath("saved.csv");
      // The 保存 run of the previous way out leaves the file behind, and it would spoil the check
      // for 取消. Removing a file that is not there is no error.
      fs::remove(m_folder / "saved.csv");
      m_asker.answers = {answer};
      road(*m_dialog);
      ASSERT_EQ(m_asker.asked.size(), 1u);
      EXPECT_EQ(m_asker.asked[0], kSaveQuestion);
      EXPECT_EQ(m_asker.choices[0], (std::vector<std::u16string>{u"保存", u"不保存", u"取消"}));
      EXPECT_EQ(m_dialog->isVisible(), answer == kAnswerCancel);
      EXPECT_EQ(fs::exists(m_folder / "saved.csv"), answer == kAnswerSave);
    }
  }
}

TEST_F(TabrixDlgEditingTest, TitleNamesTheFileAndMarksChanges) {
  EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("Tabrix v2.3"));
  FillRows(1);
  EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("*Tabrix v2.3"));
  m_picker.answer = SavePath("楼栋.csv");
  ASSERT_TRUE(m_dialog->OnSave());
  EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("楼栋.csv - Tabrix v2.3"));
  Model()->SetCell(0, kColumnIp, u"10.0.0.1");
  EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("*楼栋.csv - Tabrix v2.3"));
  m_dialog->OnUndo();  // back to what the file holds
  EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("楼栋.csv - Tabrix v2.3"));
  // 保存 writes back into the same file and keeps the one before as .bak.
  Model()->SetCell(0, kColumnIp, u"10.0.0.2");
  ASSERT_TRUE(m_dialog->OnSave());
  EXPECT_TRUE(fs::exists(m_folder / "楼栋.csv.bak"));
  EXPECT_EQ(m_picker.titles.size(), 1u);  // asked for a name only the first time
}

TEST_F(TabrixDlgEditingTest, AutosaveIsOfferedBackAfterACrashAndRemovedAfterASave) {
  FillRows(3);
  Model()->SetCell(2, kColumnGateway, u"192.168.1.1 ");
  m_dialog->Autosave();
  const fs::path written = m_dialog->AutosaveFile();
  ASSERT_TRUE(fs::exists(written));
  // A crash: the file stays, its writer is gone (a pid no process has).
  const fs::path orphan = AutosavePath(m_folder, u"", 99'999'999, 1);
  // A copy, because the first window is still alive and goes on owning its own autosave.
  fs::copy_file(written, orphan);
  const DeviceTable before = m_dialog->Table();

  m_asker.answers = {0};  // 恢复
  auto second = MakeDialog();
  second->OfferRecovery();
  // The folder now holds two autosaves, but one question is expected: the first window's file
  // still has a running writer.
  ASSERT_EQ(m_asker.asked.size(), 1u);
  EXPECT_NE(m_asker.asked[0].find(u"3 行"), std::u16string::npos);
  EXPECT_TRUE(SameTable(second->Table(), before));
  EXPECT_TRUE(second->History().IsModified());
  EXPECT_FALSE(fs::exists(orphan));
  ASSERT_FALSE(second->AutosaveFile().empty());  // its own autosave took over
  EXPECT_NE(second->AutosaveFile(), written);    // two windows never share one

  m_picker.answer = SavePath("recovered.csv");
  ASSERT_TRUE(second->OnSave());
  EXPECT_TRUE(second->AutosaveFile().empty());
  EXPECT_EQ(FindOrphanedAutosaves(m_folder), std::vector<fs::path>{});
}

// Undo of every kind of change, then redo, gives the table back exactly.
TEST_F(TabrixDlgEditingTest, UndoRedoRoundTripRestoresTheTableExactly) {
  // The lambda returns by value, so each state is a copy that later changes to the table do not
  // reach.
  auto snapshot = [&] { return m_dialog->Table(); };
  std::vector<DeviceTable> states = {snapshot()};
  FillRows(3);  // inserts and cell edits
  states.push_back(snapshot());
  Grid()->setFocus();
  Grid()->setCurrentIndex(Model()->index(1, kColumnIp));
  // Three lines pasted at row index 1 fill rows 1 to 3. The table has three rows, so the last line
  // adds a fourth.
  QApplication::clipboard()->setText(QStringLiteral("10.0.0.1\t255.0.0.0\r\n10.0.0.2\t255.0.0.0\r\n"
                                                    "10.0.0.3\t255.0.0.0\r\n"));
  QTest::keySequence(m_dialog.get(), QKeySequence::Paste);
  ASSERT_EQ(m_dialog->Table().RowCount(), 4);
  states.push_back(snapshot());
  Grid()->selectionModel()->select(Model()->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  m_asker.answers = {0};
  QTest::keyClick(Grid(), Qt::Key_Delete);
  ASSERT_EQ(m_dialog->Table().RowCount(), 3);
  states.push_back(snapshot());
  m_dialog->OnSort(kColumnIp, false);
  states.push_back(snapshot());

  // states holds five tables, so i runs from 3 down to 0. Undo is pressed until the table matches,
  // since one state may lie several steps back: three inserts and three cell edits separate states
  // 1 and 0. The bound of 20 ends the loop if no match comes.
  for (int i = static_cast<int>(states.size()) - 2; i >= 0; --i) {
    for (int n = 0; n < 20 && !SameTable(m_dialog->Table(), states[i]); ++n)
      QTest::keySequence(m_dialog.get(), QKeySequence::Undo);
    ASSERT_TRUE(SameTable(m_dialog->Table(), states[i])) << "undo to state " << i;
  }
  EXPECT_FALSE(m_dialog->History().CanUndo());
  EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("Tabrix v2.3"));
  for (int i = 0; i < 20 && m_dialog->History().CanRedo(); ++i)
    QTest::keyClick(m_dialog.get(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_TRUE(SameTable(m_dialog->Table(), states.back()));
}

TEST_F(TabrixDlgEditingTest, ExcelBlockPastesIntoNewRowsInOneUndoStep) {
  FillRows(1);
  Grid()->setFocus();
  // Pasting starts at 编号, which leaves five columns to the row's end. Of the seven fields in each
  // line the last two do not fit, and the status text reports them. The first line overwrites
  // dev1's row and the second adds a row.
  Grid()->setCurrentIndex(Model()->index(0, kColumnDeviceNumber));
  // Seven columns as Excel copies them, with a quoted cell holding a break.
  QApplication::clipboard()->setText(QStringLiteral(
      "1010101101\t\"101\r\n室\"\t192.168.1.11\t255.255.255.0\t192.168.1.1\tnote\textra\r\n"
      "1010101102\t102室\t192.168.1.12\t255.255.255.0\t192.168.1.1\tnote\textra\r\n"));
  m_dialog->OnPaste();
  // A reference to the window's table, so the checks after OnUndo read the table as it is then.
  const DeviceTable& table = m_dialog->Table();
  ASSERT_EQ(table.RowCount(), 2);
  // The break inside the quotes belongs to the cell; read as a row end it would give a third row.
  EXPECT_EQ(table.CellText(0, kColumnName), u"101\r\n室");
  EXPECT_EQ(table.CellText(1, kColumnGateway), u"192.168.1.1");
  EXPECT_EQ(table.CellText(1, kColumnRowNumber), u"2");
  EXPECT_TRUE(m_dialog->StatusText().contains(QStringLiteral("超出的 2 列未粘贴")))
      << m_dialog->StatusText().toStdString();
  m_dialog->OnUndo();
  ASSERT_EQ(table.RowCount(), 1);
  EXPECT_EQ(table.CellText(0, kColumnName), u"dev1");

  // Ctrl+C gives the rows back as tab-separated text.
  m_dialog->OnRedo();
  Grid()->selectRow(1);
  m_dialog->OnCopy();
  // The copy leaves out 序号 and starts at 编号, and the copied row ends with a line break.
  EXPECT_EQ(QApplication::clipboard()->text(),
            QStringLiteral("1010101102\t102室\t192.168.1.12\t255.255.255.0\t192.168.1.1\r\n"));
}

TEST_F(TabrixDlgEditingTest, DeleteKeyAsksNamingHowManyRows) {
  FillRows(4);
  auto* selection = Grid()->selectionModel();
  for (int row : {0, 2})
    selection->select(Model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  Grid()->setFocus();
  m_asker.answers = {1};  // 取消
  QTest::keyClick(Grid(), Qt::Key_Delete);
  ASSERT_EQ(m_asker.asked.size(), 1u);
  EXPECT_EQ(m_asker.asked[0], u"删除选中的 2 行？");
  EXPECT_EQ(m_dialog->Table().RowCount(), 4);
  m_asker.answers = {0};  // 删除
  // The cancelled question has to leave rows 0 and 2 selected, because this second Delete works on
  // the same selection. dev2 and dev4 remain, so index 1 is dev4.
  QTest::keyClick(Grid(), Qt::Key_Delete);
  ASSERT_EQ(m_dialog->Table().RowCount(), 2);
  EXPECT_EQ(m_dialog->Table().CellText(1, kColumnName), u"dev4");
}

TEST_F(TabrixDlgEditingTest, F2EditsTabMovesOnAndEnterGoesDown) {
  FillRows(2);
  Grid()->setFocus();
  Grid()->setCurrentIndex(Model()->index(0, kColumnMask));
  QTest::keyClick(Grid(), Qt::Key_F2);
  ASSERT_TRUE(Editor()->isVisible());
  Editor()->setText(QStringLiteral("255.255.0.0"));
  // Tab stores the text and opens the editor on the next cell. From gateway, the last column, it
  // goes to 编号 of the next row and passes over 序号, which cannot be edited; Backtab takes the same
  // way back.
  QTest::keyClick(Editor(), Qt::Key_Tab);
  EXPECT_EQ(m_dialog->Table().CellText(0, kColumnMask), u"255.255.0.0");
  ASSERT_TRUE(Editor()->isVisible());
  EXPECT_EQ(Grid()->currentIndex(), Model()->index(0, kColumnGateway));
  Editor()->setText(QStringLiteral("10.0.0.1"));
  QTest::keyClick(Editor(), Qt::Key_Tab);  // past the row's end: the next row's 编号
  EXPECT_EQ(Grid()->currentIndex(), Model()->index(1, kColumnDeviceNumber));
  QTest::keyClick(Editor(), Qt::Key_Backtab);
  EXPECT_EQ(Grid()->currentIndex(), Model()->index(0, kColumnGateway));
  EXPECT_EQ(m_dialog->Table().CellText(0, kColumnGateway), u"10.0.0.1");
  // Enter stores the text, closes the editor and goes one row down in the same column.
  QTest::keyClick(Editor(), Qt::Key_Return);
  EXPECT_FALSE(Editor()->isVisible());
  EXPECT_EQ(Grid()->currentIndex(), Model()->index(1, kColumnGateway));
  EXPECT_TRUE(m_dialog->isVisible());
}

TEST_F(TabrixDlgEditingTest, FindGoesFromMatchToMatchAndSortRenumbers) {
  FillRows(5);
  Model()->SetCell(1, kColumnIp, u"10.0.0.9");
  Model()->SetCell(3, kColumnIp, u"10.0.0.10");
  Grid()->setCurrentIndex(Model()->index(0, 0));
  EXPECT_TRUE(m_dialog->FindNext(QStringLiteral("10.0.0")));
  EXPECT_EQ(Grid()->currentIndex(), Model()->index(1, kColumnIp));
  // The search goes on from the current cell, so the same text now finds row index 3.
  EXPECT_TRUE(m_dialog->FindNext(QStringLiteral("10.0.0")));
  EXPECT_EQ(Grid()->currentIndex(), Model()->index(3, kColumnIp));
  EXPECT_FALSE(m_dialog->FindNext(QStringLiteral("missing")));

  m_dialog->OnSort(kColumnIp, true);
  EXPECT_EQ(m_dialog->Table().CellText(0, kColumnIp), u"10.0.0.9");
  EXPECT_EQ(m_dialog->Table().CellText(1, kColumnIp), u"10.0.0.10");
  EXPECT_EQ(m_dialog->Table().CellText(1, kColumnRowNumber), u"2");
  m_dialog->OnUndo();
  EXPECT_EQ(m_dialog->Table().CellText(1, kColumnName), u"dev2");
}

// The close rule while work runs: the question comes from the work, and No
// keeps the window and the work.
TEST_F(TabrixDlgEditingTest, ClosingDuringGenerateAsksToStopTheWork) {
  int stopAsked = 0;
  // Returning false is the answer No: the work goes on and the window stays.
  m_dialog->Work().SetStopQuestion([&] {
    ++stopAsked;
    return false;
  });
  bool closedWhileWorking = false;
  m_dialog->Work().Run({"work", false, false}, [&] {
    // The work runs off the window's thread, so the close is passed to that thread, and the
    // blocking connection makes the work wait until the close has been tried. Run on the window's
    // own thread, this connection would deadlock.
    QMetaObject::invokeMethod(m_dialog.get(), [&] {
      m_dialog->close();
      closedWhileWorking = !m_dialog->isVisible();
    }, Qt::BlockingQueuedConnection);
  });
  EXPECT_EQ(stopAsked, 1);
  EXPECT_FALSE(closedWhileWorking);
  EXPECT_TRUE(m_dialog->isVisible());
  EXPECT_TRUE(m_asker.asked.empty());  // the save question waits for the work
}

}  // namespace
}  // namespace tabrix
