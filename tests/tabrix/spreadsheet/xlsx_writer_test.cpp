/*
 * Fills workbook templates with device rows and checks the files that come out.
 * WriteXlsxFromTemplate gets a template, rows and a target in a scratch folder, and ReadBack reads
 * the active sheet of the result as plain rows for comparison. The failure tests look at the
 * folder instead: an existing target keeps its content and no temporary file stays behind.
 */
#include "tabrix/spreadsheet/xlsx_writer.h"

#include <gtest/gtest.h>

#include "common/workbook/xlsx_package.h"
#include "tabrix/table/text_codec.h"
#include "tests/tabrix/spreadsheet/test_workbooks.h"

namespace tabrix {
namespace {

using testing::FixturePath;
using testing::TemplatePath;

using workbook::LoadXlsxPackage;
using workbook::XlsxPackage;
using workbook::ZipReader;

class XlsxWriterTest : public testing::ScratchFolderTest {};

// The written sheet laid out from A1, as the import reads it.
WorkbookStatus ReadBack(const std::string& path, const std::string& name, int columnCount, SheetRows& rows) {
  // The rows are laid out whatever the status says, so callers check the status first. columnCount
  // limits what is seen: 6 brings column F into view, 5 stops at the table's own columns.
  workbook::TableRows table;
  WorkbookStatus status = workbook::ReadXlsxActiveSheet(path, name, columnCount, table);
  rows = workbook::UsedRangeFromA1(table, columnCount);
  return status;
}

SheetRows FourRows() {
  SheetRows rows;
  for (int r = 1; r <= 4; ++r)
    rows.push_back({u"101010100" + DecimalText(r), u"房间" + DecimalText(r), u"10.0.0." + DecimalText(r),
                    u"255.255.255.0", u"10.0.0.254"});
  return rows;
}

TEST_F(XlsxWriterTest, TemplateRowsBelowTheTableAndColumnFSurvive) {
  ASSERT_TRUE(WriteXlsxFromTemplate(FixturePath("template_ten_rows.xlsx"), "t", FourRows(), Scratch("out.xlsx"), "out").ok());
  SheetRows back;
  ASSERT_TRUE(ReadBack(Scratch("out.xlsx"), "out", 6, back).ok());
  // ASSERT, because the lines below index up to row 10.
  ASSERT_EQ(back.size(), 10u);
  EXPECT_EQ(back[0][0], u"1010101001");
  EXPECT_EQ(back[3][1], u"房间4");
  EXPECT_EQ(back[0][5], u"old1F");  // column F is never written
  // r counts sheet rows from 1 while back counts from 0: row 5 is back[4] and still reads "old5A".
  for (int r = 5; r <= 10; ++r) EXPECT_EQ(back[r - 1][0], u"old" + DecimalText(r) + u"A");
}

TEST_F(XlsxWriterTest, EmptyTableGivesTemplateCopyWithOnlyTheDataSheetSelected) {
  ASSERT_TRUE(WriteXlsxFromTemplate(TemplatePath("SourceFile.xlsx"), "t", {}, Scratch("out.xlsx"), "out").ok());
  ZipReader zip;
  ASSERT_TRUE(zip.Open(Scratch("out.xlsx"), "out").ok());
  XlsxPackage package;
  ASSERT_TRUE(LoadXlsxPackage(zip, "out", package).ok());
  // activeTab counts from 0, so 1 is the second sheet, the one that holds the data in this
  // template.
  EXPECT_EQ(package.activeTab, 1);
  std::string first, data;
  ASSERT_TRUE(zip.Read(package.sheets[0].path, first).ok());
  ASSERT_TRUE(zip.Read(package.sheets[1].path, data).ok());
  // Two selected tabs would group the sheets in Excel and edit both at once.
  EXPECT_EQ(first.find("tabSelected=\"1\""), std::string::npos);
  EXPECT_NE(data.find("tabSelected=\"1\""), std::string::npos);
  SheetRows back;
  ASSERT_TRUE(ReadBack(Scratch("out.xlsx"), "out", 5, back).ok());
  EXPECT_TRUE(back.empty());
}

TEST_F(XlsxWriterTest, SameInputGivesSameBytesAndTemplateIsUntouched) {
  const std::string before = testing::ReadFile(FixturePath("template_ten_rows.xlsx"));
  // The two runs differ in target and display name, so neither may find its way into the package,
  // nor may anything else that varies from run to run.
  ASSERT_TRUE(WriteXlsxFromTemplate(FixturePath("template_ten_rows.xlsx"), "t", FourRows(), Scratch("a.xlsx"), "a").ok());
  ASSERT_TRUE(WriteXlsxFromTemplate(FixturePath("template_ten_rows.xlsx"), "t", FourRows(), Scratch("b.xlsx"), "b").ok());
  EXPECT_TRUE(testing::ReadFile(Scratch("a.xlsx")) == testing::ReadFile(Scratch("b.xlsx")));
  EXPECT_TRUE(testing::ReadFile(FixturePath("template_ten_rows.xlsx")) == before);
}

TEST_F(XlsxWriterTest, AwkwardTextsComeBackUnchanged) {
  // Each text is one that XML or the xlsx format would alter if written plainly: outer spaces may
  // be dropped, a carriage return is read as a line feed, _x0041_ is the format's escape for "A",
  // and U+0001 is not allowed in XML 1.0. The second row has text in its last cell alone, so the
  // empty cells before it must not shift it.
  const SheetRows rows = {{u"  leading and trailing  ", u"tab\there", u"cr\rlf\nend", u"_x0041_ literal", u"\x01\x1f"},
                          {u"", u"", u"", u"", u"last row all empty but A-E"}};
  ASSERT_TRUE(WriteXlsxFromTemplate(TemplatePath("SourceFile.xlsx"), "t", rows, Scratch("out.xlsx"), "out").ok());
  SheetRows back;
  ASSERT_TRUE(ReadBack(Scratch("out.xlsx"), "out", 5, back).ok());
  EXPECT_EQ(back, rows);
}

TEST_F(XlsxWriterTest, TemplateWithoutDataSheetWritesNothing) {
  // The target exists beforehand, so a writer that opened it before checking the template would
  // show up as lost content.
  testing::WriteFile(Scratch("out.xlsx"), "previous good file");
  WorkbookStatus status = WriteXlsxFromTemplate(FixturePath("no_data_sheet.xlsx"), "no_data_sheet.xlsx", FourRows(),
                                                Scratch("out.xlsx"), "out.xlsx");
  EXPECT_EQ(status.code, WorkbookError::kNoDataSheet);
  EXPECT_NE(ToUtf8(status.message).find("no_data_sheet.xlsx"), std::string::npos);
  EXPECT_EQ(testing::ReadFile(Scratch("out.xlsx")), "previous good file");
}

TEST_F(XlsxWriterTest, UnwritableTargetIsReportedAndLeavesNoTemporaryFile) {
  WorkbookStatus status = WriteXlsxFromTemplate(TemplatePath("SourceFile.xlsx"), "t", FourRows(),
                                                Scratch("no/such/folder/out.xlsx"), "out.xlsx");
  EXPECT_EQ(status.code, WorkbookError::kWriteFailed);
  // A directory in the way of the rename: the failure must clean up after itself.
  std::filesystem::create_directory(Scratch("taken.xlsx"));
  // The inner folder keeps the directory from being empty, so it cannot simply be replaced by the
  // new file.
  std::filesystem::create_directory(Scratch("taken.xlsx/inner"));
  status = WriteXlsxFromTemplate(TemplatePath("SourceFile.xlsx"), "t", FourRows(), Scratch("taken.xlsx"), "taken.xlsx");
  EXPECT_EQ(status.code, WorkbookError::kWriteFailed);
  // Counts the top level of the folder. The single entry is taken.xlsx itself; a leftover
  // temporary file or a newly made "no" folder would raise the number.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ScratchRoot())) entries += entry.exists() ? 1 : 0;
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace tabrix
