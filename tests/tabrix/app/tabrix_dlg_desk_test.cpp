// The window's everyday habits: typing on a cell starts editing it, a grown
// window gives its height to the grid, the 文件 menu offers the recent files,
// and the pickers open where the user last picked a file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

#include "tabrix/app/device_table_model.h"
#include "tabrix/app/dialog_builder.h"
#include "tabrix/app/plan_view.h"
#include "tabrix/app/problems_panel.h"
#include "tabrix/app/qt_text.h"
#include "tabrix/app/tabrix_dlg.h"
#include "tabrix/table/text_codec.h"
#include "tests/support/scratch_folder.h"
#include "tests/tabrix/app/dialog_fixture.h"

namespace tabrix {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchFolder;

// Each test starts on a freshly shown window whose autosaves go into a scratch folder. Results are
// read back from Table(), Recent() and the inherited fakes: m_picker hands out a path and records
// the folders asked for, m_asker records questions, m_prompter records messages.
class TabrixDlgDeskTest : public DialogTest {
 protected:
  void SetUp() override { m_dialog = MakeDialog(); }

  // Assigning the result to m_dialog builds the new window first and destroys the old one
  // afterwards, so two windows briefly exist. Pass true for remember only after pointing QSettings
  // at a scratch path, as the last test does; otherwise the window would work on the user's own
  // settings.
  std::unique_ptr<CTabrixDlg> MakeDialog(bool remember = false) {
    TabrixServices services = Services();
    services.autosaveFolder = m_scratch.Root();
    services.rememberLayout = remember;
    return ShowDialog(std::move(services));
  }
  QTableView* Grid() const { return FindControl<QTableView>(*m_dialog, kIdGrid); }
  QLineEdit* Editor() const { return FindControl<QLineEdit>(*m_dialog, kIdCellEditor); }
  DeviceTableModel* Model() const { return m_dialog->Model(); }
  // Names follow the row's place in the whole table: on an empty table a count of 2 gives dev1 and
  // dev2, and a further call would go on with dev3.
  void FillRows(int count) {
    for (int i = 0; i < count; ++i) {
      const int row = Model()->AppendPlaceholderRow();
      Model()->SetCell(row, kColumnName, u"dev" + DecimalText(row + 1));
    }
  }
  // A one-device CSV table named after its file.
  std::u16string WriteTable(const std::string& name) {
    // The name goes into both the file name and the 名称 field, so a test can tell from the cell
    // text which file is loaded. The five fields start at 编号; 序号 is not part of the file.
    const fs::path file =
        m_scratch.Write(name, "1010101001," + name + ",192.168.2.101,255.255.255.0,192.168.2.1\n");
    return FromUtf8(file.string());
  }
  std::vector<std::string> RecentMenu() const {
    std::vector<std::string> shown;
    for (QAction* action : m_dialog->RecentActions())
      if (action->isVisible()) shown.push_back(action->text().toStdString());
    return shown;
  }
  void ChooseRecent(int index) { m_dialog->RecentActions()[index]->trigger(); }

  // The working folder for the test's life; the dialog goes first.
  ScratchFolder m_scratch{ScratchFolder::Enter::kYes};
  std::unique_ptr<CTabrixDlg> m_dialog;
};

TEST_F(TabrixDlgDeskTest, TypingOnASelectedCellStartsEditingWithWhatWasTyped) {
  struct Case {
    const char* name;
    int column;
    std::function<void(QWidget*)> type;
    bool edits;
    QString editorText;
  };
  // Text from an input method arrives as a commit string and not as a key press, so it has a case
  // of its own. The last two cases must leave the editor closed.
  const Case cases[] = {
      {"letter on 名称", kColumnName, [](QWidget* w) { QTest::keyClick(w, Qt::Key_X); }, true, "x"},
      {"digit on 编号", kColumnDeviceNumber, [](QWidget* w) { QTest::keyClick(w, Qt::Key_2); }, true,
       "2"},
      {"input method on 名称", kColumnName,
       [](QWidget* w) {
         QInputMethodEvent input;
         input.setCommitString(QStringLiteral("张"));
         QApplication::sendEvent(w, &input);
       },
       true, QStringLiteral("张")},
      {"序号 is never edited", kColumnRowNumber, [](QWidget* w) { QTest::keyClick(w, Qt::Key_7); },
       false, ""},
      {"Ctrl+A is no text", kColumnIp,
       [](QWidget* w) { QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier); }, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_dialog = MakeDialog();
    FillRows(2);
    const DeviceTable before = m_dialog->Table();
    Grid()->setFocus();
    // selectRow also moves the current cell, so the column under test is set after it.
    Grid()->selectRow(1);
    Grid()->setCurrentIndex(Model()->index(1, c.column));
    c.type(Grid());
    ASSERT_EQ(Editor()->isVisible(), c.edits);
    if (!c.edits) {
      EXPECT_EQ(m_dialog->Table().CellText(1, c.column), before.CellText(1, c.column));
      continue;
    }
    // What was typed replaces the old text: 名称 held dev2, yet the editor holds x and not dev2x.
    // With the 9 added, Enter stores x9.
    EXPECT_EQ(Editor()->text(), c.editorText);
    EXPECT_TRUE(Editor()->hasFocus());
    // The rest of the word goes on into the editor; Enter stores it whole.
    QTest::keyClicks(Editor(), QStringLiteral("9"));
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_FALSE(Editor()->isVisible());
    EXPECT_EQ(m_dialog->Table().CellText(1, c.column), FromQ(c.editorText + "9"));
  }
}

TEST_F(TabrixDlgDeskTest, EscAfterTypingGivesTheCellItsTextBack) {
  FillRows(1);
  Grid()->setFocus();
  Grid()->setCurrentIndex(Model()->index(0, kColumnName));
  QTest::keyClick(Grid(), Qt::Key_Q);
  ASSERT_TRUE(Editor()->isVisible());
  QTest::keyClick(Editor(), Qt::Key_Escape);
  EXPECT_EQ(m_dialog->Table().CellText(0, kColumnName), u"dev1");
  // Esc on the window itself is a way out, so this shows that the editor kept the key.
  EXPECT_TRUE(m_dialog->isVisible());
}

TEST_F(TabrixDlgDeskTest, GrownWindowGivesTheHeightToTheGridUnlessProblemsAreListed) {
  ProblemsPanel* panel = m_dialog->Problems();
  auto grow = [this](int height) {
    m_dialog->resize(900, height);
    QApplication::processEvents();
    QApplication::processEvents();
  };
  grow(600);
  ASSERT_EQ(panel->List()->count(), 0);
  const int panelBefore = panel->height();
  const int gridBefore = Grid()->height();
  grow(900);
  EXPECT_EQ(panel->height(), panelBefore);
  // From 600 to 900 the window gains 300, and with an empty list the grid gets all of it.
  EXPECT_EQ(Grid()->height(), gridBefore + 300);

  Model()->AppendPlaceholderRow();  // "添加一行" is no device number
  panel->Refresh();
  ASSERT_GT(panel->List()->count(), 0);
  grow(1200);
  EXPECT_GT(panel->height(), panelBefore);
  // From 900 to 1200 both must gain; how the 300 is split between them is left open.
  EXPECT_GT(Grid()->height(), gridBefore + 300);
}

TEST_F(TabrixDlgDeskTest, RecentFilesListWhatWasOpenedOrSavedNewestFirstAndReopen) {
  const std::u16string first = WriteTable("一号楼.csv");
  m_picker.answer = first;
  m_dialog->OnOpenFile();
  m_picker.answer = FromUtf8(m_scratch.Path("二号楼.csv").string());
  ASSERT_TRUE(m_dialog->OnSaveAs());
  const std::string folder = m_scratch.Root().string();
  EXPECT_EQ(RecentMenu(), (std::vector<std::string>{"&1 二号楼.csv  (" + folder + ")",
                                                    "&2 一号楼.csv  (" + folder + ")"}));

  ChooseRecent(1);
  EXPECT_TRUE(m_prompter.messages.empty());
  EXPECT_EQ(m_dialog->FilePath(), first);
  EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("一号楼.csv - Tabrix v2.3"));
  EXPECT_EQ(m_dialog->Recent().Items().front(), ToUtf8(first));
  EXPECT_TRUE(m_asker.asked.empty());  // nothing unsaved, nothing asked
}

TEST_F(TabrixDlgDeskTest, RecentFileAsksAboutUnsavedChangesFirst) {
  const std::u16string table = WriteTable("a.csv");
  m_picker.answer = table;
  m_dialog->OnOpenFile();
  Model()->SetCell(0, kColumnName, u"改过");
  m_asker.answers = {kAnswerCancel};
  ChooseRecent(0);
  ASSERT_EQ(m_asker.asked.size(), 1u);
  EXPECT_EQ(m_asker.asked[0], kSaveQuestion);
  EXPECT_EQ(m_dialog->Table().CellText(0, kColumnName), u"改过");

  m_asker.answers = {kAnswerDiscard};
  ChooseRecent(0);
  // The file's own name in the cell shows that the table was read again from disk.
  EXPECT_EQ(m_dialog->Table().CellText(0, kColumnName), u"a.csv");
  EXPECT_FALSE(m_dialog->History().IsModified());
}

TEST_F(TabrixDlgDeskTest, RecentFileThatNoLongerOpensLeavesTheListWithAMessage) {
  const std::u16string gone = WriteTable("gone.csv");
  const std::u16string kept = WriteTable("kept.csv");
  m_picker.answer = gone;
  m_dialog->OnOpenFile();
  m_picker.answer = kept;
  m_dialog->OnOpenFile();
  fs::remove(ToUtf8(gone));
  // kept.csv was opened last and sits at index 0, so index 1 is the deleted file. The failed open
  // has to leave the loaded table as it was.
  ChooseRecent(1);
  ASSERT_EQ(m_prompter.messages.size(), 1u);
  EXPECT_NE(m_prompter.messages[0].text.find(u"gone.csv"), std::u16string::npos);
  EXPECT_NE(m_prompter.messages[0].text.find(kRecentFileRemovedNote), std::u16string::npos);
  EXPECT_EQ(m_dialog->Recent().Items(), std::vector<std::string>{ToUtf8(kept)});
  EXPECT_EQ(RecentMenu().size(), 1u);
  EXPECT_EQ(m_dialog->Table().CellText(0, kColumnName), u"kept.csv");
}

TEST_F(TabrixDlgDeskTest, PickersOpenInTheLastFolderUsedElseTheWorkingFolder) {
  const std::u16string working = FromUtf8(fs::current_path().string());
  m_dialog->OnOpenFile();  // cancelled
  ASSERT_EQ(m_picker.folders.size(), 1u);
  EXPECT_EQ(m_picker.folders[0], working);

  const fs::path site = m_scratch.Make("site");
  m_picker.answer = FromUtf8(m_scratch.Write("site/t.csv", "1010101001,a,10.0.0.1,255.0.0.0,10.0.0.9\n").string());
  m_dialog->OnOpenFile();
  // An empty answer cancels a picker, yet the folder it was to open in is still recorded. The four
  // calls are the cancelled open, the real open and these two saves, so indexes 2 and 3 belong to
  // the saves.
  m_picker.answer.clear();
  m_dialog->OnSaveAs();
  m_dialog->OnSaveExcel();
  ASSERT_EQ(m_picker.folders.size(), 4u);
  EXPECT_EQ(m_picker.folders[2], FromUtf8(site.string()));
  EXPECT_EQ(m_picker.folders[3], FromUtf8(site.string()));
  EXPECT_EQ(m_dialog->findChild<PlanView*>()->ExportStartFolder(), QString::fromStdString(site.string()));
}

// Recent files and the pickers' folder are the user's, kept between runs.
TEST_F(TabrixDlgDeskTest, RecentFilesAndPickerFolderAreKeptBetweenRuns) {
  const QString userConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  // QSettings::setPath affects only settings objects created later, so it must come before the
  // window that remembers is made.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString(m_scratch.Make("config").string()));
  m_dialog = MakeDialog(true);
  const fs::path site = m_scratch.Make("site");
  m_picker.answer = FromUtf8(m_scratch.Write("site/t.csv", "1010101001,a,10.0.0.1,255.0.0.0,10.0.0.9\n").string());
  m_dialog->OnOpenFile();
  // The second window stands for the next run. It is built before the first is destroyed, so the
  // file and folder must be stored by then and not in the first one's destructor.
  m_dialog = MakeDialog(true);
  EXPECT_EQ(m_dialog->Recent().Items(), std::vector<std::string>{(site / "t.csv").string()});
  EXPECT_EQ(RecentMenu().size(), 1u);
  EXPECT_EQ(m_dialog->Pickers().Last(), site.string());
  // The window goes before the path is put back, so settings it opens while closing still land in
  // the scratch folder. Keep the checks above as EXPECT: a failed ASSERT would return before the
  // path is restored.
  m_dialog.reset();
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, userConfig);
}

}  // namespace
}  // namespace tabrix
