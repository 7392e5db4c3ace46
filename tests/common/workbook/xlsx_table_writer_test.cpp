#include "common/workbook/xlsx_table_writer.h"

#include <gtest/gtest.h>

#include "common/workbook/utf.h"
#include "common/workbook/xlsx_reader.h"
#include "tests/common/workbook/test_workbooks.h"

namespace workbook {
namespace {

class XlsxTableWriterTest : public testing::ScratchFolderTest {};

const std::vector<std::u16string> kHeader = {u"row", u"ip", u"outcome", u"message"};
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
  ASSERT_TRUE(status.ok()) << Utf16ToUtf8(status.message);
  ASSERT_EQ(table.rows.size(), kRows.size() + 1);
  EXPECT_EQ(table.rows[0].cells, kHeader);
  for (std::size_t r = 0; r < kRows.size(); ++r) {
    EXPECT_EQ(table.rows[r + 1].number, static_cast<int>(r) + 2);
    EXPECT_EQ(table.rows[r + 1].cells, kRows[r]) << "row " << r + 2;
  }
}

TEST_F(XlsxTableWriterTest, SameTableSameBytesAndAFailedWriteKeepsTheOldFile) {
  std::string error;
  ASSERT_TRUE(WriteXlsxTable(Scratch("a.xlsx"), u"s", kHeader, kRows, error)) << error;
  ASSERT_TRUE(WriteXlsxTable(Scratch("b.xlsx"), u"s", kHeader, kRows, error)) << error;
  EXPECT_TRUE(testing::ReadFile(Scratch("a.xlsx")) == testing::ReadFile(Scratch("b.xlsx")));

  std::filesystem::create_directories(Scratch("taken.xlsx/inner"));
  EXPECT_FALSE(WriteXlsxTable(Scratch("taken.xlsx"), u"s", kHeader, kRows, error));
  EXPECT_NE(error.find("taken.xlsx"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_directory(Scratch("taken.xlsx/inner")));
}

}  // namespace
}  // namespace workbook
