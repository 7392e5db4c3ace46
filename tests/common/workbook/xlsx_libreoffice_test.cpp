// Workbooks we write, opened by LibreOffice (soffice --convert-to csv): the
// plain table writer's sheet as another spreadsheet program reads it. (The
// template export is opened by LibreOffice in Tabrix's .xls round trip.)
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "common/workbook/soffice_converter.h"
#include "common/workbook/xlsx_table_writer.h"
#include "tests/common/workbook/test_workbooks.h"
#include "tests/support/child_program.h"

namespace workbook {
namespace {

class XlsxLibreOfficeTest : public testing::ScratchFolderTest {
 protected:
  // The active sheet as CSV, as LibreOffice reads the workbook.
  std::string AsCsv(const std::string& book) {
    std::string program = FindConverterProgram(kDefaultConverterProgram);
    if (program.empty()) return "soffice missing: install libreoffice-calc-nogui";
    test_support::ChildOptions options;
    options.argv = {program, "-env:UserInstallation=file://" + Scratch("profile"), "--headless", "--norestore",
                    "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", Scratch("csv"), book};
    options.environment = {"HOME=" + Scratch("")};
    options.outputPath = Scratch("soffice.log");
    options.errorPath = Scratch("soffice.log");
    options.timeout = std::chrono::seconds(kConverterTimeoutSeconds);
    if (!test_support::RunChild(std::move(options)).started) return "soffice could not be started";
    return testing::ReadFile(Scratch("csv/" + std::filesystem::path(book).stem().string() + ".csv"));
  }
};

TEST_F(XlsxLibreOfficeTest, PlainTableOpensAsWritten) {
  std::string error;
  ASSERT_TRUE(WriteXlsxTable(Scratch("report.xlsx"), u"report", {u"row", u"ip", u"message"},
                             {{u"1", u"192.168.1.10", u"名称, \"quoted\""}, {u"2", u"", u"=1+1"}}, error))
      << error;
  EXPECT_EQ(AsCsv(Scratch("report.xlsx")),
            "row,ip,message\n1,192.168.1.10,\"名称, \"\"quoted\"\"\"\n2,,=1+1\n");
}

}  // namespace
}  // namespace workbook
