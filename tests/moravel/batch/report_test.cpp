// The batch report: what Excel opens, what a spreadsheet never runs, and
// what --only-failed reads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/workbook/soffice_converter.h"
#include "common/workbook/table_file.h"
#include "moravel/batch/report.h"
#include "moravel/link/utf8_text.h"
#include "tests/support/scratch_folder.h"

namespace moravel::batch {
namespace {

Device MakeDevice(int row, std::u16string number, std::u16string name, std::u16string ip,
                  std::uint32_t address) {
  Device d;
  d.row = row;
  d.number = std::move(number);
  d.name = std::move(name);
  d.ip = std::move(ip);
  d.addressParsed = address != 0;
  d.address = address;
  return d;
}

const std::vector<Device> kDevices = {
    MakeDevice(2, u"1010101101", u"=HYPERLINK(\"x\")", u"10.0.0.1", 0x0A000001),
    MakeDevice(5, u"+1", u"Hall, east", u"10.0.0.2", 0x0A000002),
    MakeDevice(7, u"-2", u"@SUM(A1)", u"10.0.0.3", 0x0A000003),
    MakeDevice(9, u"1010101104", u"plain", u"bad ip", 0),
};

std::vector<DeviceResult> Results() {
  return {{Outcome::kOk, u"devsim 1.0", 1, 0.25},
          {Outcome::kFailed, u"连接终端失败!", 3, 2.0},
          {Outcome::kCancelled, u"-x; =y", 1, 0.5},
          {Outcome::kNotRun, u"", 0, 0}};
}

TEST(ReportTest, CsvHasBomHeaderListOrderAndFormulaSafeCells) {
  EXPECT_EQ(FormatCsvReport(kDevices, Results()),
            "\xEF\xBB\xBF"
            "row,number,name,ip,outcome,message,attempts,seconds\r\n"
            "2,1010101101,\"'=HYPERLINK(\"\"x\"\")\",10.0.0.1,ok,devsim 1.0,1,0.2\r\n"
            "5,'+1,\"Hall, east\",10.0.0.2,failed,连接终端失败!,3,2.0\r\n"
            "7,'-2,'@SUM(A1),10.0.0.3,cancelled,'-x; =y,1,0.5\r\n"
            "9,1010101104,plain,bad ip,not-run,,0,0.0\r\n");
}

TEST(ReportTest, XlsxReportReadsBackAsTheSameTable) {
  test_support::ScratchFolder scratch;
  const std::string path = scratch.Path("r.xlsx").string();
  std::string error;
  ASSERT_TRUE(WriteReport(path, kDevices, Results(), error)) << error;
  workbook::TempFolder temporary;
  workbook::TableRows table;
  const auto status = workbook::ReadTableFile(
      path, 8, workbook::WorkbookTools{workbook::kDefaultConverterProgram, &temporary}, table);
  ASSERT_TRUE(status.ok()) << ToUtf8(status.message);
  ASSERT_EQ(table.rows.size(), 5u);
  EXPECT_EQ(table.rows[0].cells,
            (std::vector<std::u16string>{u"row", u"number", u"name", u"ip", u"outcome",
                                         u"message", u"attempts", u"seconds"}));
  EXPECT_EQ(table.rows[1].cells,
            (std::vector<std::u16string>{u"2", u"1010101101", u"'=HYPERLINK(\"x\")", u"10.0.0.1",
                                         u"ok", u"devsim 1.0", u"1", u"0.2"}));
  EXPECT_EQ(table.rows[3].cells[5], u"'-x; =y");
  EXPECT_EQ(table.rows[4].cells[4], u"not-run");
}

// Both kinds the batch writes are read back alike.
TEST(ReportTest, EarlierReportKeepsOkRowsAndRunsTheRest) {
  for (const char* name : {"r.csv", "r.xlsx"}) {
    SCOPED_TRACE(name);
    test_support::ScratchFolder scratch;
    const std::string path = scratch.Path(name).string();
    std::string error;
    ASSERT_TRUE(WriteReport(path, kDevices, Results(), error)) << error;
    std::vector<ReportEntry> entries;
    ASSERT_TRUE(ReadReport(path, entries, error)) << error;
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2].reportRow, 4);
    EXPECT_EQ(entries[2].result.message, u"-x; =y");  // the "'" a spreadsheet hides is gone
    EXPECT_EQ(entries[1].result.attempts, 3);

    std::vector<DeviceResult> results;
    std::vector<size_t> toRun;
    ASSERT_TRUE(ApplyEarlierReport(kDevices, entries, results, toRun, error)) << error;
    EXPECT_EQ(toRun, (std::vector<size_t>{1, 2, 3}));
    EXPECT_EQ(results[0].outcome, Outcome::kOk);
    EXPECT_EQ(results[0].message, u"devsim 1.0");
    EXPECT_EQ(results[1].outcome, Outcome::kNotRun);

    // A report of another list is refused rather than half applied.
    const std::vector<Device> other = {kDevices[1], kDevices[2]};
    EXPECT_FALSE(ApplyEarlierReport(other, entries, results, toRun, error));
    EXPECT_EQ(error, "line 2 names 10.0.0.1, which is not in the list");
  }
}

TEST(ReportTest, FilesThatAreNoReportOfOursAreRefused) {
  test_support::ScratchFolder scratch;
  const struct {
    const char* name;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"a.csv", "1,a,10.0.0.1\n", "line 1 is not the header of a batch report"},
      {"b.csv", "row,number,name,ip,outcome,message,attempts,seconds\n1,a,b,10.0.0.1,fine,,1,0\n",
       "line 2: 'fine' is not an outcome"},
      {"c.csv", "row,number,name,ip,outcome,message,attempts,seconds\n1,a\n",
       "line 2: has 2 cells, not 8"},
      {"d.xls", "", "a report is a .csv or .xlsx file"},
      {"e.xlsx", "1,a,10.0.0.1\n", "“e.xlsx”不是Excel工作簿（.xlsx）或已损坏。"},
  };
  for (const auto& c : cases) {
    const std::string path = scratch.Write(c.name, c.bytes).string();
    std::vector<ReportEntry> entries;
    std::string error;
    EXPECT_FALSE(ReadReport(path, entries, error)) << c.name;
    EXPECT_EQ(error, path + ": " + c.error) << c.name;
  }
}

TEST(ReportTest, ReportFileWritesOnlyWhatChangedAndReplacesTheFileWhole) {
  test_support::ScratchFolder scratch;
  const std::string path = scratch.Path("live.csv").string();
  ReportFile report(path, kDevices, std::vector<DeviceResult>(kDevices.size()));
  std::string error;
  ASSERT_TRUE(report.WriteIfChanged(std::chrono::milliseconds(0), error)) << error;
  const std::string first = scratch.Read("live.csv");
  EXPECT_NE(first.find("10.0.0.1,not-run"), std::string::npos);
  report.Update(0, {Outcome::kOk, u"v2", 1, 0.1});
  // Too soon after the last write: left for the next call.
  ASSERT_TRUE(report.WriteIfChanged(std::chrono::hours(1), error));
  EXPECT_EQ(scratch.Read("live.csv"), first);
  ASSERT_TRUE(report.WriteIfChanged(std::chrono::milliseconds(0), error)) << error;
  EXPECT_NE(scratch.Read("live.csv").find("10.0.0.1,ok,v2"), std::string::npos);
  EXPECT_EQ(scratch.List(), std::vector<std::string>{"live.csv"});
}

}  // namespace
}  // namespace moravel::batch
