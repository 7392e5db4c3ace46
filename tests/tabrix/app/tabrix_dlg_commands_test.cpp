// The buttons that reach the generate command and the workbook exchange,
// run against the real libraries in a scratch working folder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <fstream>
#include <iterator>

#include "tabrix/app/device_table_model.h"
#include "tabrix/app/dialog_builder.h"
#include "tabrix/app/problems_panel.h"
#include "tabrix/app/tabrix_dlg.h"
#include "tabrix/spreadsheet/spreadsheet_commands.h"
#include "tabrix/table/text_codec.h"
#include "common/workbook/zip_archive.h"
#include "tests/common/workbook/test_workbooks.h"
#include "tests/support/scratch_folder.h"
#include "tests/tabrix/app/dialog_fixture.h"

namespace tabrix {
namespace {

namespace fs = std::filesystem;

// The fixture works in a scratch folder, so samples and templates are reached through the source
// tree's path and not relative to the working folder.
const fs::path kSourceTop = TABRIX_SOURCE_DIR;

// Reads test.xml (UTF-16LE with a byte-order mark) as UTF-8.
std::string ReadDocument(const fs::path& file) {
  // Binary mode keeps the byte pairs intact where text mode would translate line ends. Decoding
  // starts at 2 to skip the byte-order mark and puts the low byte first: 2D 4E becomes 0x4E2D. The
  // unsigned casts keep bytes from 0x80 up from being sign-extended into the other half. An odd
  // last byte is dropped, and a file that cannot be opened gives an empty string.
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8));
  return ToUtf8(text);
}

// Runs a shown dialog in a scratch folder with a scripted engine. A test sets up the picker, the
// asker and m_engineAnswer, presses buttons by their ids, then looks at the messages, the files
// and the document the engine was given.
class TabrixDlgCommandsTest : public DialogTest {
 protected:
  // The folder is entered before the dialog exists, so relative names such as test.xml and
  // SourceFile.xlsx resolve inside it from the start.
  void SetUp() override {
    m_scratch = std::make_unique<test_support::ScratchFolder>(test_support::ScratchFolder::Enter::kYes);
    m_work = m_scratch->Root();
    m_dialog = MakeDialog();
  }
  // The dialog goes first, so that it never outlives the folder it works in.
  void TearDown() override {
    m_dialog.reset();
    m_scratch.reset();
  }

  std::unique_ptr<CTabrixDlg> MakeDialog() {
    TabrixServices services = Services();
    // The scripted engine reads test.xml at the moment it is called, which shows that the document
    // was already written by then and keeps its text for the test. It returns m_engineAnswer,
    // where 1 means success and 0 failure. It captures the fixture, so a dialog made here must not
    // outlive it.
    services.engine = [this] {
      ++m_engineRuns;
      m_documentSeen = ReadDocument("test.xml");
      return m_engineAnswer;
    };
    return ShowDialog(std::move(services));
  }

  // click() runs the command before it returns, so results can be checked on the next line. Qt
  // ignores it on a disabled button.
  void Click(int id) { ControlById<QPushButton>(*m_dialog, id)->click(); }
  void AddRow(const char16_t* number, const char16_t* name, const char16_t* ip) {
    const int row = m_dialog->Model()->AppendPlaceholderRow();
    DeviceTableModel* model = m_dialog->Model();
    model->SetCell(row, kColumnDeviceNumber, number);
    model->SetCell(row, kColumnName, name);
    model->SetCell(row, kColumnIp, ip);
    model->SetCell(row, kColumnMask, u"255.255.255.0");
    model->SetCell(row, kColumnGateway, u"192.168.2.1");
  }
  // Opens the cell's editor with the mouse and leaves the new text in it uncommitted: no Return is
  // sent and the focus is not moved. The cell must be in view, as the click uses its position in
  // the viewport. A failed ASSERT leaves this helper only; the calling test goes on.
  void EditCell(int row, int column, const QString& text) {
    auto* grid = ControlById<QTableView>(*m_dialog, kIdGrid);
    const QPoint point = grid->visualRect(grid->model()->index(row, column)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, point);
    auto* editor = ControlById<QLineEdit>(*m_dialog, kIdCellEditor);
    ASSERT_TRUE(editor->isVisible());
    editor->setText(text);
  }
  // Gives an empty text when nothing was shown, so it can also be used in the failure output of
  // tests that expect no message.
  std::u16string LastMessage() const {
    return m_prompter.messages.empty() ? u"" : m_prompter.messages.back().text;
  }

  std::unique_ptr<test_support::ScratchFolder> m_scratch;
  fs::path m_work;
  int m_engineAnswer = 1;
  int m_engineRuns = 0;
  std::string m_documentSeen;
  std::unique_ptr<CTabrixDlg> m_dialog;
};

TEST_F(TabrixDlgCommandsTest, GenerateSeesTheTextStillInTheEditorAndShowsSuccess) {
  AddRow(u"1010101001", u"101室", u"192.168.2.101");
  EditCell(0, kColumnIp, QStringLiteral("192.168.2.77"));
  Click(kIdGenerate);
  ASSERT_EQ(m_engineRuns, 1);
  EXPECT_NE(m_documentSeen.find("192.168.2.77"), std::string::npos) << m_documentSeen;
  ASSERT_EQ(m_prompter.messages.size(), 1u);
  EXPECT_EQ(m_prompter.messages[0].text, u"success！");
  EXPECT_EQ(m_prompter.messages[0].title, u"提示！");
  EXPECT_EQ(m_prompter.messages[0].icon, MessageIcon::kNone);
}

TEST_F(TabrixDlgCommandsTest, GenerateReportsEngineFailureAndRowFaults) {
  AddRow(u"1010101001", u"101室", u"192.168.2.101");
  m_engineAnswer = 0;
  Click(kIdGenerate);
  EXPECT_EQ(LastMessage(), u"生成失败！请检查IP，MASK，Gateway配置是否合理！");
  EXPECT_EQ(m_prompter.messages.back().title, u"错误提示！");

  // A number of 5 digits fails the row check, which comes before the engine. The run count
  // therefore stays at the 1 from the first click, and the message names table row 0 as row 1.
  m_dialog->Model()->SetCell(0, kColumnDeviceNumber, u"12345");
  Click(kIdGenerate);
  EXPECT_EQ(LastMessage(), u"出错行1:编号长度不为10");
  EXPECT_EQ(m_engineRuns, 1);  // not run for a faulty row
}

TEST_F(TabrixDlgCommandsTest, GenerateOnEmptyTableDoesNothing) {
  Click(kIdGenerate);
  EXPECT_EQ(m_engineRuns, 0);
  EXPECT_TRUE(m_prompter.messages.empty());
  // An empty table stops the command before the document is written, not just before the engine is
  // run.
  EXPECT_FALSE(fs::exists("test.xml"));
}

// The document is replaced on each engine run, so the second search cannot match text left from
// the first. What is written before the box is touched is not checked here.
TEST_F(TabrixDlgCommandsTest, NameChainClickedOnceWritesFalseTwiceTrue) {
  AddRow(u"1010101001", u"101室", u"192.168.2.101");
  auto* box = ControlById<QCheckBox>(*m_dialog, kIdNameChain);
  box->click();
  Click(kIdGenerate);
  EXPECT_NE(m_documentSeen.find("<NAMECHAIN>FALSE</NAMECHAIN>"), std::string::npos);
  box->click();
  Click(kIdGenerate);
  EXPECT_NE(m_documentSeen.find("<NAMECHAIN>TRUE</NAMECHAIN>"), std::string::npos);
}

TEST_F(TabrixDlgCommandsTest, OpenFileFillsTheGridFromTheSampleWorkbook) {
  AddRow(u"1010101001", u"old", u"192.168.2.101");
  m_picker.answer = FromUtf8((kSourceTop / "samples" / "devices.xlsx").string());
  Click(kIdOpenFile);
  ASSERT_TRUE(m_prompter.messages.empty()) << ToUtf8(LastMessage());
  const DeviceTable& table = m_dialog->Table();
  // Ten rows and not eleven: the import replaces the row added above instead of appending to it.
  ASSERT_EQ(table.RowCount(), 10);
  EXPECT_EQ(table.CellText(0, kColumnDeviceNumber), u"6010000001");
  EXPECT_EQ(table.CellText(9, kColumnRowNumber), u"10");
  EXPECT_EQ(table.CellText(9, kColumnName), u"2栋101室");
  auto* grid = ControlById<QTableView>(*m_dialog, kIdGrid);
  EXPECT_EQ(grid->model()->rowCount(), 10);
  // Columns fit their longest text, not the last row's.
  const QFontMetrics metrics(grid->font());
  // Each cell is measured against its column's width. The comparison is strict, so a column
  // exactly as wide as its text, with no room for margins, fails.
  for (int r = 0; r < table.RowCount(); ++r)
    for (int c = 0; c < kDeviceColumnCount; ++c)
      EXPECT_GT(grid->columnWidth(c), metrics.horizontalAdvance(grid->model()->index(r, c).data().toString()))
          << r << "," << c;
  EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("devices.xlsx - Tabrix v2.3"));
}

TEST_F(TabrixDlgCommandsTest, OpenFileCancelledOrFailedKeepsTheTable) {
  AddRow(u"1010101001", u"keep", u"192.168.2.101");
  // No answer is set yet, so the picker returns as if cancelled, and that must pass without a
  // message. The one message counted below comes from the missing file.
  Click(kIdOpenFile);  // the user cancels
  m_picker.answer = FromUtf8((m_work / "missing.xlsx").string());
  Click(kIdOpenFile);
  EXPECT_EQ(m_prompter.messages.size(), 1u);
  EXPECT_EQ(m_prompter.messages.back().icon, MessageIcon::kStop);
  ASSERT_EQ(m_dialog->Table().RowCount(), 1);
  EXPECT_EQ(m_dialog->Table().CellText(0, kColumnName), u"keep");
}

TEST_F(TabrixDlgCommandsTest, FailureEscapingTheImportIsReportedAndTheDialogLivesOn) {
  AddRow(u"1010101001", u"keep", u"192.168.2.101");
  // Makes the picker itself fail, outside the import's own error results. The command has to turn
  // that into a message carrying the failure's text, as Qt does not support exceptions passing
  // through its event handling.
  m_picker.fail = true;
  Click(kIdOpenFile);
  ASSERT_EQ(m_prompter.messages.size(), 1u);
  EXPECT_EQ(m_prompter.messages[0].text, u"操作未完成：picker broke");
  EXPECT_EQ(m_dialog->Table().CellText(0, kColumnName), u"keep");
  EXPECT_TRUE(m_dialog->isVisible());
}

TEST_F(TabrixDlgCommandsTest, SaveExcelWritesAWorkbookThatOpensBackAlike) {
  // Saving to a new workbook starts from this template, looked up by name in the working folder,
  // so it has to be there before the click.
  fs::copy_file(kSourceTop / "tabrix/spreadsheet/templates/SourceFile.xlsx", "SourceFile.xlsx");
  AddRow(u"1010101001", u"101室", u"192.168.2.101");
  AddRow(u"2010101001", u"1层主机", u"192.168.2.20");
  m_picker.answer = FromUtf8((m_work / "saved.xlsx").string());
  Click(kIdSaveExcel);
  ASSERT_TRUE(m_prompter.messages.empty()) << ToUtf8(LastMessage());
  ASSERT_TRUE(fs::exists(m_work / "saved.xlsx"));

  // A copy, because the next line destroys the dialog that owns the table. The picker's answer is
  // still saved.xlsx, so the new dialog opens the file just written.
  const DeviceTable saved = m_dialog->Table();
  m_dialog = MakeDialog();
  Click(kIdOpenFile);
  ASSERT_EQ(m_dialog->Table().RowCount(), 2);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < kDeviceColumnCount; ++c)
      EXPECT_EQ(m_dialog->Table().CellText(r, c), saved.CellText(r, c)) << r << "," << c;
}

// 保存 writes the edits back into the opened workbook without asking for a
// name, also after a delete and a sort: rows move whole.
TEST_F(TabrixDlgCommandsTest, SaveWritesBackIntoTheOpenedWorkbookAlsoAfterRowsMoved) {
  fs::copy_file(kSourceTop / "samples" / "devices.xlsx", m_work / "devices.xlsx");
  m_picker.answer = FromUtf8((m_work / "devices.xlsx").string());
  Click(kIdOpenFile);
  ASSERT_EQ(m_dialog->Table().RowCount(), 10);
  // Opening the file has already recorded a picker title. Clearing the record lets an empty list
  // prove that saving asked for no name.
  m_picker.titles.clear();
  m_dialog->Model()->SetCell(0, kColumnName, u"改过的名称");
  ASSERT_TRUE(m_dialog->OnSave());
  EXPECT_TRUE(m_picker.titles.empty());
  EXPECT_TRUE(fs::exists(m_work / "devices.xlsx.bak"));
  EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("devices.xlsx - Tabrix v2.3"));
  DeviceTable reread;
  ASSERT_TRUE(ImportWorkbook((m_work / "devices.xlsx").string(), reread, {}).ok());
  EXPECT_EQ(reread.CellText(0, kColumnName), u"改过的名称");

  ControlById<QTableView>(*m_dialog, kIdGrid)->selectRow(2);
  m_asker.answers = {0};  // 删除
  Click(kIdDeleteSelected);
  m_dialog->OnSort(kColumnName, true);
  ASSERT_TRUE(m_dialog->OnSave());
  EXPECT_EQ(m_asker.asked.size(), 1u);  // only the delete's question
  EXPECT_TRUE(m_picker.titles.empty());
  EXPECT_FALSE(m_dialog->History().IsModified());
  ASSERT_TRUE(ImportWorkbook((m_work / "devices.xlsx").string(), reread, {}).ok());
  ASSERT_EQ(reread.RowCount(), 9);
  for (int r = 0; r < 9; ++r)
    for (int c = kColumnDeviceNumber; c < kDeviceColumnCount; ++c)
      EXPECT_EQ(reread.CellText(r, c), m_dialog->Table().CellText(r, c)) << r << "," << c;
}

// Where a formula refers to rows by position, a save that would move rows
// is refused with 另存为 offered, and the workbook stays as it was.
TEST_F(TabrixDlgCommandsTest, SaveThatWouldMoveRowsUnderAFormulaOffersSaveAs) {
  // Three rows with a formula in G1 that counts A2:A3. It refers to rows by position, so moving
  // rows would change what it covers.
  std::string rows;
  for (int r = 1; r <= 3; ++r) {
    const std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>101010110" + n +
            "</t></is></c><c r=\"B" + n + "\" t=\"inlineStr\"><is><t>室" + n + "</t></is></c>" +
            (r == 1 ? "<c r=\"G1\"><f>COUNTA(A2:A3)</f><v>2</v></c>" : "") + "</row>";
  }
  const std::string book = (m_work / "formula.xlsx").string();
  workbook::testing::WriteZip(book, workbook::testing::MinimalWorkbook({rows}));
  const std::string before = workbook::testing::ReadFile(book);
  m_picker.answer = FromUtf8(book);
  Click(kIdOpenFile);
  ASSERT_EQ(m_dialog->Table().RowCount(), 3);

  // The names are stored in rising order, so this sort moves rows and the save can no longer write
  // them back in place.
  m_dialog->OnSort(kColumnName, false);
  m_asker.answers = {1};  // 取消 instead of 另存为
  EXPECT_FALSE(m_dialog->OnSave());
  ASSERT_EQ(m_asker.asked.size(), 1u);
  EXPECT_NE(m_asker.asked[0].find(u"公式"), std::u16string::npos) << ToUtf8(m_asker.asked[0]);
  EXPECT_EQ(m_asker.choices[0][0], u"另存为…");
  EXPECT_TRUE(m_dialog->History().IsModified());
  // A refused save has to leave the same bytes and no backup, and the table still counts as
  // modified.
  EXPECT_EQ(workbook::testing::ReadFile(book), before);
  EXPECT_FALSE(fs::exists(book + ".bak"));
}

// The technician's workbook: devices in A-E with notes in F-G, and a sheet
// of their own after it.
std::string NotedBook(const fs::path& file, const std::vector<std::string>& names) {
  // Inline strings keep each text inside its sheet, so the book needs no shared string table.
  auto cell = [](const std::string& ref, const std::string& text) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
  };
  std::string rows;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    rows += "<row r=\"" + n + "\">" + cell("A" + n, "101010110" + std::to_string(i)) +
            cell("B" + n, names[i]) + cell("C" + n, "192.168.2." + std::to_string(10 + i)) +
            cell("D" + n, "255.255.255.0") + cell("E" + n, "192.168.2.1") +
            cell("F" + n, "备注-" + names[i]) + cell("G" + n, "检修-" + names[i]) + "</row>";
  }
  const std::string other = "<row r=\"1\">" + cell("A1", "楼层平面图") + "</row>";
  workbook::testing::WriteZip(file.string(), workbook::testing::MinimalWorkbook({rows, other}));
  return workbook::testing::ReadFile(file.string());
}

// Columns A-G of the active sheet and the second sheet's first cell.
std::vector<std::vector<std::u16string>> BookRows(const fs::path& file) {
  // Columns count from 0 in the result: index 1 is the name in B, 5 and 6 are the notes in F and
  // G. A failed read is reported here, but the rows are still returned, so callers check their
  // number before indexing.
  workbook::SheetRows rows;
  EXPECT_TRUE(ReadWorkbookFile(file.string(), 7, {}, rows).ok());
  return rows;
}

// 另存为 proposes the open workbook's own name; taking it writes back into
// it (other sheet and notes kept, a .bak left) instead of a template copy.
TEST_F(TabrixDlgCommandsTest, SaveAsOntoTheOpenWorkbookKeepsItsSheetAndNotes) {
  // With the template at hand a save from it could also succeed; the notes, the second sheet and
  // the backup checked below tell the two ways apart.
  fs::copy_file(kSourceTop / "tabrix/spreadsheet/templates/SourceFile.xlsx", "SourceFile.xlsx");
  const fs::path book = m_work / "w.xlsx";
  const std::string original = NotedBook(book, {"dev1", "dev2", "dev3"});
  m_picker.answer = FromUtf8(book.string());
  Click(kIdOpenFile);
  ASSERT_EQ(m_dialog->Table().RowCount(), 3);
  m_dialog->Model()->SetCell(1, kColumnName, u"改名");
  m_asker.answers = {0};  // whatever is asked, yes
  ASSERT_TRUE(m_dialog->OnSaveAs()) << ToUtf8(LastMessage());
  const auto rows = BookRows(book);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][1], u"改名");
  EXPECT_EQ(rows[1][5], u"备注-dev2");
  EXPECT_EQ(rows[2][6], u"检修-dev3");
  // BookRows reads the active sheet, so the second one is looked up directly in the archive.
  workbook::ZipReader zip;
  std::string other;
  ASSERT_TRUE(zip.Open(book.string(), "w.xlsx").ok());
  ASSERT_TRUE(zip.Read("xl/worksheets/sheet2.xml", other).ok());
  EXPECT_NE(other.find("楼层平面图"), std::string::npos);
  EXPECT_EQ(workbook::testing::ReadFile(book.string() + ".bak"), original);
  EXPECT_FALSE(m_dialog->History().IsModified());
}

// Another program inserted a row at the top after the workbook was opened:
// 保存 says so, offers 另存为, and writes nothing by row position.
TEST_F(TabrixDlgCommandsTest, SaveIntoAWorkbookChangedOnDiskWritesNothing) {
  const fs::path book = m_work / "w.xlsx";
  NotedBook(book, {"dev1", "dev2", "dev3"});
  m_picker.answer = FromUtf8(book.string());
  Click(kIdOpenFile);
  m_dialog->Model()->SetCell(2, kColumnName, u"三号改名");
  // The new first row pushes dev3 from row index 2 to 3. Writing the edit by position would now
  // put 三号改名 on dev2, which is why the save has to notice the change before it writes.
  const std::string changed = NotedBook(book, {"new", "dev1", "dev2", "dev3"});
  m_asker.answers = {1};  // 取消
  EXPECT_FALSE(m_dialog->OnSave());
  ASSERT_EQ(m_asker.asked.size(), 1u);
  EXPECT_NE(m_asker.asked[0].find(u"已被其他程序修改"), std::u16string::npos) << ToUtf8(m_asker.asked[0]);
  EXPECT_EQ(workbook::testing::ReadFile(book.string()), changed);
  EXPECT_TRUE(m_dialog->History().IsModified());
}

// After a crash, the recovered table is saved back into its workbook with 保存.
TEST_F(TabrixDlgCommandsTest, RecoveredTableIsSavedBackIntoItsWorkbook) {
  const fs::path book = m_work / "w.xlsx";
  NotedBook(book, {"dev1", "dev2", "dev3"});
  m_picker.answer = FromUtf8(book.string());
  Click(kIdOpenFile);
  m_dialog->Model()->SetCell(2, kColumnName, u"三号改名");
  m_dialog->Autosave();
  ASSERT_FALSE(m_dialog->AutosaveFile().empty());
  // The first dialog stays open with its own autosave, so a copy under another name plays the file
  // left behind by a crash.
  fs::copy_file(m_dialog->AutosaveFile(), m_work / ".~w.xlsx.99999999-1.tabrix-autosave");

  // The second dialog never opens the workbook through the picker. Both its table and its link to
  // w.xlsx have to come from the recovery, or 保存 would ask for a name.
  auto second = MakeDialog();
  m_asker.answers = {0};  // 恢复
  second->OfferRecovery();
  ASSERT_EQ(second->Table().CellText(2, kColumnName), u"三号改名");
  m_picker.titles.clear();
  ASSERT_TRUE(second->OnSave()) << ToUtf8(m_asker.asked.back());
  EXPECT_EQ(m_asker.asked.size(), 1u);  // only the recovery's question
  EXPECT_TRUE(m_picker.titles.empty());
  const auto rows = BookRows(book);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2][1], u"三号改名");
  EXPECT_EQ(rows[2][5], u"备注-dev3");
}

// With the real engine, a failed run is explained in the problems panel with
// the segments involved; the specified box stays.
TEST_F(TabrixDlgCommandsTest, EngineFailureIsExplainedInTheProblemsPanel) {
  // Built from Services() directly and not through MakeDialog(), which would put the scripted
  // engine in place of the real one.
  m_dialog = std::make_unique<CTabrixDlg>(Services());
  AddRow(u"1010101001", u"101室", u"192.168.1.10");
  AddRow(u"1010101002", u"102室", u"192.168.1.20");
  m_dialog->Model()->SetCell(1, kColumnMask, u"255.255.0.0");  // a /16 over the /24
  Click(kIdGenerate);
  ASSERT_FALSE(m_prompter.messages.empty());
  EXPECT_EQ(LastMessage(), u"生成失败！请检查IP，MASK，Gateway配置是否合理！");
  const std::u16string why = m_dialog->Problems()->EngineFailureText();
  EXPECT_NE(why.find(u"重叠"), std::u16string::npos) << ToUtf8(why);
  // An edit makes the explanation stale: it goes.
  m_dialog->Model()->SetCell(1, kColumnMask, u"255.255.255.0");
  // Checked without waiting, so the explanation has to go with the edit itself and not with the
  // panel's delayed refresh.
  EXPECT_TRUE(m_dialog->Problems()->EngineFailureText().empty());
}

}  // namespace
}  // namespace tabrix
