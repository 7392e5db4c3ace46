/*
 * Runs the open and save commands on real workbook files in a scratch folder, with a scripted file
 * picker and a prompter that records messages instead of showing them. Most tests fill a device
 * table, export or import a workbook, then compare the table's cells with the expected rows. An
 * empty message list stands for success, and failures are checked through the recorded text.
 * Exports need the template copied into the scratch folder first. The last test also needs
 * LibreOffice installed.
 */
#include "tabrix/spreadsheet/spreadsheet_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "tabrix/table/table_history.h"
#include "tabrix/table/text_codec.h"
#include "tests/tabrix/recording_prompter.h"
#include "tests/tabrix/spreadsheet/test_workbooks.h"

namespace tabrix {
namespace {

using testing::TemplatePath;

using testing::RecordingPrompter;

// Answers with a fixed path (or cancels), and wanders off to another folder
// the way a real dialog may.
struct ScriptedPicker : FilePicker {
  bool PickOpenFile(const FileDialogRequest& r, std::u16string& path) override { return Answer(r, path); }
  bool PickSaveFile(const FileDialogRequest& r, std::u16string& path) override { return Answer(r, path); }
  // Keeps the request so that a test can check the title and filters afterwards. The move to "/"
  // makes a command that forgets to restore the current folder fail the checks that follow. An
  // empty answer counts as a cancel, which is also the state of a new picker.
  bool Answer(const FileDialogRequest& r, std::u16string& path) {
    request = r;
    if (::chdir("/") != 0) ADD_FAILURE();
    path = answer;
    return !answer.empty();
  }
  std::u16string answer;
  FileDialogRequest request;
};

class SpreadsheetCommandsTest : public testing::ScratchFolderTest {
 protected:
  // Keeps the template's own name, because the export looks for it by that name and stops with a
  // message when it is absent.
  void CopyTemplate(const char* name) {
    std::filesystem::copy_file(TemplatePath(name), Scratch(name));
  }
  // The reset comes first, so the table has its columns at their default widths before the rows go
  // in.
  void Fill(DeviceTable& table, const SheetRows& rows) {
    table.ResetDeviceTable(kDeviceColumnCount);
    FillDeviceTable(table, rows);
  }
  std::u16string Path16(const std::string& name) { return FromUtf8(Scratch(name)); }

  DeviceTable m_table;
  RecordingPrompter m_prompter;
  ScriptedPicker m_picker;
};

// Each row holds the five sheet columns only; the table's column 0, the row number, is not part of
// it.
const SheetRows kThreeRows = {
    {u"1010101001", u"一栋101室", u"192.168.2.101", u"255.255.255.0", u"192.168.2.1"},
    {u"3010100001", u"一栋主机", u"192.168.2.10", u"255.255.255.0", u"192.168.2.1"},
    {u"6010000001", u"管理中心", u"192.168.1.10", u"255.255.255.0", u"192.168.1.1"},
};

void ExpectTableHolds(const DeviceTable& table, const SheetRows& rows) {
  ASSERT_EQ(table.RowCount(), static_cast<int>(rows.size()));
  for (int r = 0; r < table.RowCount(); ++r) {
    EXPECT_EQ(table.CellText(r, 0), DecimalText(r + 1));
    for (int c = 1; c < kDeviceColumnCount; ++c) EXPECT_EQ(table.CellText(r, c), rows[r][c - 1]) << r << "," << c;
  }
}

TEST_F(SpreadsheetCommandsTest, SaveThenOpenGivesBackTheRowsAndDropsStaleOnes) {
  CopyTemplate("SourceFile.xlsx");
  Fill(m_table, kThreeRows);
  SpreadsheetHost host{m_table, m_prompter, m_picker};
  m_picker.answer = Path16("saved.xlsx");
  OnSaveExcel(host);
  // The streamed text is evaluated only when the assertion fails, so messages[0] is never read
  // from an empty list.
  ASSERT_TRUE(m_prompter.messages.empty()) << ToUtf8(m_prompter.messages[0].text);
  EXPECT_EQ(m_picker.request.title, u"保存Excel文件");
  EXPECT_TRUE(m_picker.request.confirmOverwrite);
  EXPECT_EQ(m_picker.request.filters.at(0).description, u"Microsoft Excel Files(*.xls *.xlsx)");
  EXPECT_EQ(std::filesystem::current_path(), ScratchRoot());  // restored after the dialog

  DeviceTable other;
  // Seven stale rows against three in the file: any that survive the import show up as a wrong row
  // count or wrong text.
  Fill(other, SheetRows(7, std::vector<std::u16string>(5, u"stale")));
  // Shares the picker with the save, so its answer is still saved.xlsx and the open reads the file
  // just written.
  SpreadsheetHost openHost{other, m_prompter, m_picker};
  OnOpenFile(openHost);
  ASSERT_TRUE(m_prompter.messages.empty()) << ToUtf8(m_prompter.messages[0].text);
  EXPECT_EQ(m_picker.request.title, u"打开Excel文件");
  EXPECT_EQ(m_picker.request.filters.size(), 2u);
  ExpectTableHolds(other, kThreeRows);
}

// The picker's answer is left empty, so both dialogs report a cancel. The scratch folder must stay
// empty too, which shows that the save wrote nothing before asking.
TEST_F(SpreadsheetCommandsTest, CancelledDialogsChangeNothingAndRestoreTheFolder) {
  Fill(m_table, kThreeRows);
  SpreadsheetHost host{m_table, m_prompter, m_picker};
  OnOpenFile(host);
  OnSaveExcel(host);
  EXPECT_EQ(std::filesystem::current_path(), ScratchRoot());
  ExpectTableHolds(m_table, kThreeRows);
  EXPECT_TRUE(m_prompter.messages.empty());
  EXPECT_TRUE(std::filesystem::is_empty(ScratchRoot()));
}

TEST_F(SpreadsheetCommandsTest, FailedImportShowsStopMessageAndKeepsTheTable) {
  Fill(m_table, kThreeRows);
  // Starts with the zip signature but has no archive behind it, so the import gets past a check of
  // the first bytes and must fail later. The other name, missing.xlsx, is never created.
  testing::WriteFile(Scratch("broken.xlsx"), "PK\x03\x04 not really");
  for (const char* name : {"missing.xlsx", "broken.xlsx"}) {
    ExcelContext context(m_table, m_prompter);
    ImportSpreadsheet(context, Path16(name));
  }
  // One message for each failed file, in loop order, so index 1 belongs to broken.xlsx.
  ASSERT_EQ(m_prompter.messages.size(), 2u);
  for (const auto& m : m_prompter.messages) {
    EXPECT_EQ(m.icon, MessageIcon::kStop);
    EXPECT_EQ(m.title, u"错误提示！");
  }
  EXPECT_NE(ToUtf8(m_prompter.messages[1].text).find("broken.xlsx"), std::string::npos);
  ExpectTableHolds(m_table, kThreeRows);
}

TEST_F(SpreadsheetCommandsTest, ExportWithoutTemplateSaysSoAndWritesNothing) {
  Fill(m_table, kThreeRows);
  ExcelContext context(m_table, m_prompter);
  ExportSpreadsheet(context, Path16("out.xlsx"));
  ASSERT_EQ(m_prompter.messages.size(), 1u);
  EXPECT_NE(ToUtf8(m_prompter.messages[0].text).find("SourceFile.xlsx"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Scratch("out.xlsx")));
}

// Of the two exports and one import below, only the .xls export may add a message. The program
// name passed to the contexts is one that cannot be found, which gives the same result whether or
// not LibreOffice is installed.
TEST_F(SpreadsheetCommandsTest, MissingLibreOfficeNamesThePackageAndXlsxStillWorks) {
  CopyTemplate("SourceFile.xlsx");
  Fill(m_table, kThreeRows);
  std::filesystem::copy_file(TemplatePath("SourceFile.xls"), Scratch("old.xls"));  // a real .xls: only the converter lacks
  {
    ExcelContext context(m_table, m_prompter, "no-such-soffice");
    ExportSpreadsheet(context, Path16("new.xls"));
    ExportSpreadsheet(context, Path16("new.xlsx"));
    // An .xls is read without the converter; only writing one needs it.
    DeviceTable opened;
    ExcelContext reading(opened, m_prompter, "no-such-soffice");
    EXPECT_TRUE(ImportSpreadsheet(reading, Path16("old.xls")));
  }
  ASSERT_EQ(m_prompter.messages.size(), 1u);
  for (const auto& m : m_prompter.messages) {
    std::string text = ToUtf8(m.text);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("创建Excel服务失败！", 0), 0u) << text;
    EXPECT_NE(text.find("libreoffice-calc-nogui"), std::string::npos);
    EXPECT_FALSE(m.hasOwner);
  }
  EXPECT_FALSE(std::filesystem::exists(Scratch("new.xls")));
  EXPECT_TRUE(std::filesystem::exists(Scratch("new.xlsx")));
  ExpectTableHolds(m_table, kThreeRows);
}

// With the zone set to UTC, local time equals the time given to timegm, so the expected name is
// the same on every machine. Years count from 1900 and months from 0, so 124 and 2 mean March
// 2024. Single digits are padded: 5 becomes 05 and 9 becomes 09. The flag picks between .xls and
// .xlsx.
TEST_F(SpreadsheetCommandsTest, DefaultExportNameIsTheLocalTimeStamp) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  std::tm when{};
  when.tm_year = 2024 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 5;
  when.tm_hour = 14;
  when.tm_min = 7;
  when.tm_sec = 9;
  std::time_t t = ::timegm(&when);
  EXPECT_EQ(DefaultExportName(t, true), u"20240305140709.xls");
  EXPECT_EQ(DefaultExportName(t, false), u"20240305140709.xlsx");
}

// The import builds its table straight from the rows read; it must give the
// table, widths included, that FillDeviceTable gives from the sheet laid out
// from A1 (ReadWorkbookFile), on sheets whose layout is not the plain one.
TEST_F(SpreadsheetCommandsTest, ImportGivesTheTableFillDeviceTableGivesFromTheSheetRows) {
  using testing::MinimalWorkbook;
  // Long enough to make a column's width differ from the others, so a width taken from the wrong
  // cell is noticed.
  const std::string wide(40, 'w');
  const struct {
    const char* name;
    testing::Parts parts;
  } cases[] = {
      {"used range B2:F4", testing::Parts{}},
      {"rows out of order, one listed twice, a gap",
       MinimalWorkbook({"<row r=\"4\"><c r=\"B4\" t=\"s\"><v>0</v></c></row>"
                        "<row r=\"1\"><c r=\"A1\"><v>1010101001</v></c><c r=\"E1\" t=\"s\"><v>1</v></c></row>"
                        "<row r=\"4\"><c r=\"C4\" t=\"inlineStr\"><is><t>" + wide + "</t></is></c></row>"},
                       0, "<si><t>四号</t></si><si><t>255.255.255.0</t></si>")},
      {"used range from row 3: rows past its height dropped",
       MinimalWorkbook({"<row r=\"3\"><c r=\"A3\" t=\"s\"><v>0</v></c></row>"
                        "<row r=\"5\"><c r=\"E5\" t=\"s\"><v>0</v></c></row>"},
                       0, "<si><t>x</t></si>")},
      {"empty cells only", MinimalWorkbook({"<row r=\"2\"><c r=\"A2\"/></row>"})},
  };
  // The expected table takes the long way, through ReadWorkbookFile and FillDeviceTable, and the
  // other comes straight from ImportWorkbook. Neither is compared with fixed values, so a change
  // to both paths that keeps them equal still passes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = testing::FixturePath("used_range_b2f4.xlsx");
    // Empty parts mark the case that uses the stored fixture; the others are zipped into
    // case.xlsx, replacing the previous one.
    if (!c.parts.empty()) {
      path = Scratch("case.xlsx");
      testing::WriteZip(path, c.parts);
    }
    SheetRows rows;
    ASSERT_TRUE(ReadWorkbookFile(path, kSheetColumnCount, {}, rows).ok());
    DeviceTable expected;
    FillDeviceTable(expected, rows);
    DeviceTable imported;
    ASSERT_TRUE(ImportWorkbook(path, imported, {}).ok());
    ASSERT_EQ(imported.RowCount(), expected.RowCount());
    for (int column = 0; column < kDeviceColumnCount; ++column) {
      EXPECT_EQ(imported.ColumnWidth(column), expected.ColumnWidth(column)) << column;
      for (int r = 0; r < expected.RowCount(); ++r)
        EXPECT_EQ(imported.CellText(r, column), expected.CellText(r, column)) << r << "," << column;
    }
  }
}

// A shared string the import keeps once (a mask every row shows) is still
// each row's own cell: an edit of one row, and its undo, touch that row alone.
TEST_F(SpreadsheetCommandsTest, SharedTextEditedInOneRowChangesThatRowAlone) {
  // Builds three rows whose D cells all point at shared string 0, while the A cells hold the
  // distinct numbers 1010101001 to 1010101003.
  std::string sheet;
  for (int r = 1; r <= 3; ++r)
    sheet += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>101010100" +
             std::to_string(r) + "</v></c><c r=\"D" + std::to_string(r) + "\" t=\"s\"><v>0</v></c></row>";
  testing::WriteZip(Scratch("shared.xlsx"), testing::MinimalWorkbook({sheet}, 0, "<si><t>255.255.255.0</t></si>"));
  ASSERT_TRUE(ImportWorkbook(Scratch("shared.xlsx"), m_table, {}).ok());
  // Wraps the table after the import, so the edit below is the only step to undo.
  TableHistory history(m_table);
  ASSERT_TRUE(history.SetCell(1, kColumnMask, u"255.255.0.0", u"编辑"));
  EXPECT_EQ(m_table.CellText(0, kColumnMask), u"255.255.255.0");
  EXPECT_EQ(m_table.CellText(1, kColumnMask), u"255.255.0.0");
  EXPECT_EQ(m_table.CellText(2, kColumnMask), u"255.255.255.0");
  history.Undo();
  for (int r = 0; r < 3; ++r) EXPECT_EQ(m_table.CellText(r, kColumnMask), u"255.255.255.0") << r;
  history.Redo();
  EXPECT_EQ(m_table.CellText(1, kColumnMask), u"255.255.0.0");
  EXPECT_EQ(m_table.CellText(2, kColumnMask), u"255.255.255.0");
}

TEST_F(SpreadsheetCommandsTest, FillSetsWidthsFromTheLastTextsAndNeverWraps) {
  Fill(m_table, {{u"1", u"", u"192.168.1.100", u"", u""},
                 {u"2", u"", u"192.168.1.10", u"", u""},
                 {u"3", u"", u"", u"", std::u16string(5000, u'x')}});
  EXPECT_EQ(m_table.ColumnWidth(0), 15);
  EXPECT_EQ(m_table.ColumnWidth(3), 180);
  EXPECT_EQ(m_table.ColumnWidth(2), 150);  // never filled: as the reset left it
  EXPECT_EQ(m_table.ColumnWidth(5), 0xFFFF);
}

// The one test that drives LibreOffice: the .xls template is converted, the
// export converted to .xls, and that file converted back on import.
TEST_F(SpreadsheetCommandsTest, XlsRoundTripThroughLibreOffice) {
  // Fails the test instead of skipping it when the converter is not installed, and stops before
  // the export would report the same thing less clearly.
  ASSERT_FALSE(workbook::FindConverterProgram(workbook::kDefaultConverterProgram).empty()) << "soffice missing: install libreoffice-calc-nogui";
  CopyTemplate("SourceFile.xls");
  Fill(m_table, kThreeRows);
  {
    ExcelContext context(m_table, m_prompter);
    ExportSpreadsheet(context, Path16("saved.xls"));
  }
  ASSERT_TRUE(m_prompter.messages.empty()) << ToUtf8(m_prompter.messages[0].text);
  EXPECT_EQ(testing::ReadFile(Scratch("saved.xls")).substr(0, 4), "\xD0\xCF\x11\xE0");  // OLE2: a real .xls
  // A fresh table, so the rows compared at the end can only have come from the saved file.
  DeviceTable back;
  {
    ExcelContext context(back, m_prompter);
    ImportSpreadsheet(context, Path16("saved.xls"));
  }
  ASSERT_TRUE(m_prompter.messages.empty()) << ToUtf8(m_prompter.messages[0].text);
  ExpectTableHolds(back, kThreeRows);
}

}  // namespace
}  // namespace tabrix
