/*
 * Writes tables with WriteXlsxTable and reads them back with ReadXlsxActiveSheet, so the writer is
 * judged by what the reader makes of its files. Where the kind of cell matters, the sheet part is
 * also taken from the zip and searched for its markup, because text and number cells can read back
 * the same. The last test compares whole files and checks what a failed write leaves in place.
 */
#include "common/workbook/xlsx_table_writer.h"

#include <gtest/gtest.h>

#include "common/platform/utf8_text.h"
#include "common/workbook/xlsx_reader.h"
#include "common/workbook/zip_archive.h"
#include "tests/common/workbook/test_workbooks.h"

namespace workbook {
namespace {

class XlsxTableWriterTest : public testing::ScratchFolderTest {};

const std::vector<std::u16string> kHeader = {u"row", u"ip", u"outcome", u"message"};
// The third row holds what a careless writer would lose: line ends that XML folds, a control
// character XML does not allow, and _x0041_, which reads back as A unless its underscore is
// escaped.
const std::vector<std::vector<std::u16string>> kRows = {
    {u"1", u"192.168.1.10", u"ok", u"V1.2 → V1.3"},
    {u"2", u"", u"failed", u"  spaces, <tags> & \"quotes\"  "},
    {u"10", u"192.168.1.12", u"not-run", u"tab\tcr\rlf\n_x0041_ \x01"},
    {u"0012", u"1e5", u"=1+1", u"名称"},  // stays text: never a number or a formula
};

TEST_F(XlsxTableWriterTest, TableReadsBackCellForCellAsText) {
  std::string error;
  ASSERT_TRUE(WriteXlsxTable(Scratch("report.xlsx"), u"批量结果", kHeader, kRows, error)) << error;
  TableRows table;
  WorkbookStatus status = ReadXlsxActiveSheet(Scratch("report.xlsx"), "report.xlsx", 4, table);
  ASSERT_TRUE(status.ok()) << common::ToUtf8(status.message);
  ASSERT_EQ(table.rows.size(), kRows.size() + 1);
  EXPECT_EQ(table.Texts(0), kHeader);
  for (std::size_t r = 0; r < kRows.size(); ++r) {
    // The header takes row 1, so data row r is entry r + 1 of the table and sheet row r + 2.
    EXPECT_EQ(table.rows[r + 1].number, static_cast<int>(r) + 2);
    EXPECT_EQ(table.Texts(r + 1), kRows[r]) << "row " << r + 2;
  }
}

// Number columns: plain decimals become number cells (a spreadsheet sorts
// and sums them) and read back as their value; anything else in them, and
// the header, stays text.
TEST_F(XlsxTableWriterTest, NumberColumnsHoldNumbersOnlyForPlainDecimals) {
  const std::vector<std::u16string> header = {u"row", u"seconds"};
  const std::vector<std::vector<std::u16string>> rows = {
      {u"12", u"0.25"}, {u"-3", u"1.50"}, {u"0012", u"1e5"}, {u"-0", u"7."}, {u"x", u"2"}};
  std::string error;
  // The last argument marks both columns as number columns; without it the cells are written as
  // text.
  ASSERT_TRUE(WriteXlsxTable(Scratch("n.xlsx"), u"s", header, rows, error, {true, true})) << error;
  ZipReader zip;
  ASSERT_TRUE(zip.Open(Scratch("n.xlsx"), "n.xlsx").ok());
  std::string sheet;
  ASSERT_TRUE(zip.Read("xl/worksheets/sheet1.xml", sheet).ok());
  // The digits are stored as given, 1.50 included; the trailing zero goes when the value is shown.
  for (const char* number : {"<c r=\"A2\"><v>12</v>", "<c r=\"B2\"><v>0.25</v>", "<c r=\"A3\"><v>-3</v>",
                             "<c r=\"B3\"><v>1.50</v>", "<c r=\"B6\"><v>2</v>"})
    EXPECT_NE(sheet.find(number), std::string::npos) << number;
  // Leading zeros, an exponent, -0 and a bare trailing point would not survive as numbers, so
  // these stay text.
  for (const char* text : {"<c r=\"A4\" t=\"inlineStr\">",
                           "<c r=\"B4\" t=\"inlineStr\">", "<c r=\"A5\" t=\"inlineStr\">",
                           "<c r=\"B5\" t=\"inlineStr\">", "<c r=\"A1\" t=\"inlineStr\">"})
    EXPECT_NE(sheet.find(text), std::string::npos) << text;
  TableRows table;
  WorkbookStatus status = ReadXlsxActiveSheet(Scratch("n.xlsx"), "n.xlsx", 2, table);
  ASSERT_TRUE(status.ok()) << common::ToUtf8(status.message);
  ASSERT_EQ(table.rows.size(), rows.size() + 1);
  std::vector<std::vector<std::u16string>> shown = rows;
  // The one value whose text changes on the way through.
  shown[1][1] = u"1.5";
  for (std::size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(table.Texts(r + 1), shown[r]) << "row " << r + 2;
}

TEST_F(XlsxTableWriterTest, SameTableSameBytesAndAFailedWriteKeepsTheOldFile) {
  std::string error;
  ASSERT_TRUE(WriteXlsxTable(Scratch("a.xlsx"), u"s", kHeader, kRows, error)) << error;
  ASSERT_TRUE(WriteXlsxTable(Scratch("b.xlsx"), u"s", kHeader, kRows, error)) << error;
  // Compared inside EXPECT_TRUE so that a difference does not print two binary files.
  EXPECT_TRUE(testing::ReadFile(Scratch("a.xlsx")) == testing::ReadFile(Scratch("b.xlsx")));

  // A directory with something in it cannot be replaced by a file, which forces the write to fail.
  std::filesystem::create_directories(Scratch("taken.xlsx/inner"));
  EXPECT_FALSE(WriteXlsxTable(Scratch("taken.xlsx"), u"s", kHeader, kRows, error));
  EXPECT_NE(error.find("taken.xlsx"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_directory(Scratch("taken.xlsx/inner")));
}

}  // namespace
}  // namespace workbook
