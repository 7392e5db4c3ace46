// The native .xls reader against the converter road (LibreOffice's .xls to
// .xlsx, then the .xlsx reader), cell by cell, on the committed workbooks
// and on the spreadsheet tests' workbooks saved as .xls by LibreOffice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/platform/utf8_text.h"
#include "common/workbook/soffice_converter.h"
#include "common/workbook/table_file.h"
#include "common/workbook/temp_folder.h"
#include "common/workbook/workbook_kind.h"
#include "common/workbook/xls_reader.h"
#include "common/workbook/xlsx_reader.h"
#include "tests/common/workbook/test_workbooks.h"

namespace workbook {
namespace {

constexpr int kColumns = 11;  // up to column K

// Rows are matched by position and then by their sheet number, so a skipped empty row must be
// skipped on both sides. The size check is an ASSERT because the loop indexes both tables by the
// same r.
void ExpectSameTable(const TableRows& got, const TableRows& want) {
  EXPECT_EQ(got.firstUsedRow, want.firstUsedRow);
  EXPECT_EQ(got.lastUsedRow, want.lastUsedRow);
  ASSERT_EQ(got.rows.size(), want.rows.size());
  for (std::size_t r = 0; r < got.rows.size(); ++r) {
    EXPECT_EQ(got.rows[r].number, want.rows[r].number);
    for (int c = 0; c < kColumns; ++c)
      EXPECT_EQ(common::ToUtf8(got.Cell(r, c)), common::ToUtf8(want.Cell(r, c)))
          << "row " << want.rows[r].number << " column " << c + 1;
  }
}

class XlsRoadsTest : public testing::ScratchFolderTest {
 protected:
  // ADD_FAILURE is used since a fatal assertion cannot return a value. Without LibreOffice the
  // test is marked failed and the caller gets an empty program name.
  std::string Converter() {
    const std::string program = FindConverterProgram(kDefaultConverterProgram);
    if (program.empty()) ADD_FAILURE() << "soffice missing: install libreoffice-calc-nogui";
    return program;
  }

  // An .xlsx fixture saved as .xls by LibreOffice.
  std::string AsXls(const std::string& xlsx) {
    std::string xls;
    // The result lands in the scratch root, which lasts until the test ends, so the returned path
    // stays usable for every later read of the same case.
    WorkbookStatus status = ConvertWorkbook(Converter(), testing::FixturePath(xlsx), xlsx, "xls", ScratchRoot(), xls);
    EXPECT_TRUE(status.ok()) << common::ToUtf8(status.message);
    return xls;
  }
};

// Each workbook is read three ways: converted and read as .xlsx, which is the reference; by the
// native reader; and through ReadTableFile, which chooses between the two.
TEST_F(XlsRoadsTest, NativeReadGivesTheConvertersTableOrHandsTheWorkbookToIt) {
  const struct {
    std::string path;
    bool differs;  // formats only the converter shows: the table file takes it
  } cases[] = {
      {std::string(XLS_FIXTURE_DIR) + "/biff5.xls", false},
      {std::string(XLS_FIXTURE_DIR) + "/biff8.xls", false},
      {std::string(XLS_FIXTURE_DIR) + "/biff5_formatted.xls", true},
      {std::string(XLS_FIXTURE_DIR) + "/biff8_formatted.xls", true},
      {std::string(WORKBOOK_SOURCE_XLS), false},
      {"xls_road.xlsx", false},
      {"second_sheet_active.xlsx", false},
      {"used_range_b2f4.xlsx", false},
      {"template_ten_rows.xlsx", false},
      {"numbers.xlsx", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Bare .xlsx names are fixtures that must first become .xls, while the committed .xls files
    // are used by their full path.
    const std::string xls = c.path.ends_with(".xlsx") ? AsXls(c.path) : c.path;
    TempFolder work;
    // Taken from the .xls rather than from c.path, since the notice expected below names the file
    // that is read: numbers.xls, for instance, not numbers.xlsx.
    const std::string name = FileNameOf(xls);

    std::string converted;
    TableRows viaConverter;
    WorkbookStatus status = ConvertXlsToXlsx(xls, WorkbookTools{Converter(), &work}, converted);
    ASSERT_TRUE(status.ok()) << common::ToUtf8(status.message);
    status = ReadXlsxActiveSheet(converted, name, kColumns, viaConverter);
    ASSERT_TRUE(status.ok()) << common::ToUtf8(status.message);

    TableRows native;
    bool differs = false;
    XlsReadOptions options;
    options.differsFromExcel = &differs;
    status = ReadXlsActiveSheet(xls, name, kColumns, native, options);
    ASSERT_TRUE(status.ok()) << common::ToUtf8(status.message);
    EXPECT_EQ(differs, c.differs);
    // A flagged table holds General texts, which may differ from the formatted ones: 2.675 under
    // the format 0.00 stays 2.675 in the native read. Only unflagged tables have to agree.
    if (!c.differs) ExpectSameTable(native, viaConverter);

    // A second work folder keeps this read apart from the conversion already made in the first.
    TempFolder again;
    std::u16string notice;
    TableRows read;
    status = ReadTableFile(xls, kColumns, WorkbookTools{Converter(), &again, &notice}, read);
    ASSERT_TRUE(status.ok()) << common::ToUtf8(status.message);
    // This must hold for flagged workbooks too, as ReadTableFile hands those to the converter. The
    // notice tells which road was taken: it stays empty when the native table was used.
    ExpectSameTable(read, viaConverter);
    EXPECT_EQ(common::ToUtf8(notice),
              c.differs ? "工作簿“" + name + "”的数字带有格式，已用LibreOffice读取。" : std::string());
  }
}

}  // namespace
}  // namespace workbook
