// The batch report: what Excel opens, what a spreadsheet never runs, and
// what --only-failed reads back.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "common/workbook/soffice_converter.h"
#include "common/workbook/table_file.h"
#include "common/workbook/xlsx_table_writer.h"
#include "moravel/batch/journal.h"
#include "moravel/batch/report.h"
#include "moravel/link/utf8_text.h"
#include "tests/support/scratch_folder.h"
#include "tests/moravel/batch/kept_text.h"

namespace moravel::batch {
namespace {

Device MakeDevice(int row, std::u16string number, std::u16string name, std::u16string ip,
                  std::uint32_t address) {
  Device d;
  d.row = row;
  d.number = testing::Kept(std::move(number));
  d.name = testing::Kept(std::move(name));
  d.ip = testing::Kept(std::move(ip));
  d.addressParsed = address != 0;
  d.address = address;
  return d;
}

// The texts start with =, +, - and @, which a spreadsheet may take for a formula. Rows 2, 5, 7, 9
// differ from the list indexes, and the last device has no address. Kept's store is a local
// static, so it exists by the time this vector is built, whatever the order in which files are
// initialised.
const std::vector<Device> kDevices = {
    MakeDevice(2, u"1010101101", u"=HYPERLINK(\"x\")", u"10.0.0.1", 0x0A000001),
    MakeDevice(5, u"+1", u"Hall, east", u"10.0.0.2", 0x0A000002),
    MakeDevice(7, u"-2", u"@SUM(A1)", u"10.0.0.3", 0x0A000003),
    MakeDevice(9, u"1010101104", u"plain", u"bad ip", 0),
};

// One result for each of kDevices, in the same order, as results are matched to devices by index.
std::vector<DeviceResult> Results() {
  return {{Outcome::kOk, u"devsim 1.0", 1, 0.25},
          {Outcome::kFailed, u"连接终端失败!", 3, 2.0},
          {Outcome::kCancelled, u"-x; =y", 1, 0.5},
          {Outcome::kNotRun, u"", 0, 0}};
}

TEST(ReportTest, CsvHasBomHeaderListOrderAndFormulaSafeCells) {
  // A cell that starts with a formula character gets a leading apostrophe, and CSV quoting comes
  // after that, so the apostrophe is inside the quotes. Only the first character matters: the =
  // within "-x; =y" is left alone. Seconds have one decimal, and 0.25, an exact tie, comes out as
  // 0.2.
  EXPECT_EQ(FormatCsvReport(kDevices, Results()),
            "\xEF\xBB\xBF"
            "row,number,name,ip,outcome,message,attempts,seconds\r\n"
            "2,1010101101,\"'=HYPERLINK(\"\"x\"\")\",10.0.0.1,ok,devsim 1.0,1,0.2\r\n"
            "5,'+1,\"Hall, east\",10.0.0.2,failed,连接终端失败!,3,2.0\r\n"
            "7,'-2,'@SUM(A1),10.0.0.3,cancelled,'-x; =y,1,0.5\r\n"
            "9,1010101104,plain,bad ip,not-run,,0,0.0\r\n");
}

// The file is written in pieces: small and large reports (the latter over
// several pieces, a row straddling each seam) hold exactly the text above.
TEST(ReportTest, CsvFileHoldsTheFormattedReportWhateverItsSize) {
  test_support::ScratchFolder scratch;
  // 3000 repeats make 12000 rows. The same addresses return again and again, which is fine here:
  // writing does not look for duplicates.
  for (const size_t repeats : {size_t{1}, size_t{3000}}) {
    std::vector<Device> devices;
    std::vector<DeviceResult> results;
    for (size_t i = 0; i < repeats; ++i) {
      devices.insert(devices.end(), kDevices.begin(), kDevices.end());
      // The loop keeps the returned vector alive until it ends, so its elements may be moved out.
      for (DeviceResult& result : Results()) results.push_back(std::move(result));
    }
    const std::string path = scratch.Path("r" + std::to_string(repeats) + ".csv").string();
    std::string error;
    ASSERT_TRUE(WriteReport(path, devices, results, error)) << error;
    EXPECT_EQ(scratch.Read("r" + std::to_string(repeats) + ".csv"), FormatCsvReport(devices, results))
        << repeats;
  }
}

// People open the workbook: its header is Chinese; the .csv keeps the
// English one scripts read (see the test above).
TEST(ReportTest, XlsxReportHasChineseHeaderAndReadsBackAsTheSameTable) {
  test_support::ScratchFolder scratch;
  const std::string path = scratch.Path("r.xlsx").string();
  std::string error;
  ASSERT_TRUE(WriteReport(path, kDevices, Results(), error)) << error;
  workbook::TempFolder temporary;
  workbook::TableRows table;
  // The general table reader is used instead of ReadReport, which would take the apostrophes off
  // again and hide what the cells really hold.
  const auto status = workbook::ReadTableFile(
      path, 8, workbook::WorkbookTools{workbook::kDefaultConverterProgram, &temporary}, table);
  ASSERT_TRUE(status.ok()) << ToUtf8(status.message);
  ASSERT_EQ(table.rows.size(), 5u);
  EXPECT_EQ(table.Texts(0),
            (std::vector<std::u16string>{u"序号", u"编号", u"名称", u"IP", u"结果", u"信息",
                                         u"尝试次数", u"秒"}));
  // The apostrophe is a stored character of the cell, and the numbers read back as the same text
  // the .csv holds.
  EXPECT_EQ(table.Texts(1),
            (std::vector<std::u16string>{u"2", u"1010101101", u"'=HYPERLINK(\"x\")", u"10.0.0.1",
                                         u"ok", u"devsim 1.0", u"1", u"0.2"}));
  // Cells count from 0 with the header as row 0, so this is the message of the third device.
  EXPECT_EQ(table.Cell(3, 5), u"'-x; =y");
  EXPECT_EQ(table.Cell(4, 4), u"not-run");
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
    // Report rows count from 1 with the header, so the third entry is on row 4, although its
    // device has row 7 in the list.
    EXPECT_EQ(entries[2].reportRow, 4);
    EXPECT_EQ(entries[2].result.message, u"-x; =y");  // the "'" a spreadsheet hides is gone
    EXPECT_EQ(entries[1].result.attempts, 3);

    std::vector<DeviceResult> results;
    std::vector<size_t> toRun;
    ASSERT_TRUE(ApplyEarlierReport(kDevices, entries, results, toRun, error)) << error;
    // These are list indexes, not rows. Failed, cancelled and not-run devices all go again; only
    // ok is kept.
    EXPECT_EQ(toRun, (std::vector<size_t>{1, 2, 3}));
    EXPECT_EQ(results[0].outcome, Outcome::kOk);
    EXPECT_EQ(results[0].message, u"devsim 1.0");
    // The earlier failure is not carried over: a device that will run again starts without a
    // result.
    EXPECT_EQ(results[1].outcome, Outcome::kNotRun);

    // A report of another list is refused rather than half applied.
    const std::vector<Device> other = {kDevices[1], kDevices[2]};
    // This list lacks the first device of the report. That entry is ok and would need no run, but
    // it still has to match a device.
    EXPECT_FALSE(ApplyEarlierReport(other, entries, results, toRun, error));
    EXPECT_EQ(error, "line 2 names 10.0.0.1, which is not in the list");
  }
}

TEST(ReportTest, FilesThatAreNoReportOfOursAreRefused) {
  test_support::ScratchFolder scratch;
  // The first case is a device list given in place of a report. The .xls is refused for its
  // extension, whatever it holds, and for the .xlsx the message of the shared workbook reader is
  // passed on behind the path.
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

// A spreadsheet may save the workbook as .csv (or the .csv as a workbook):
// either header is a report's in either kind of file.
TEST(ReportTest, EitherHeaderIsReadInEitherKindOfFile) {
  test_support::ScratchFolder scratch;
  const std::string row = "2,1010101101,a,10.0.0.1,ok,v1,1,0.5\r\n";
  const struct {
    const char* name;
    std::string header;
  } cases[] = {
      {"english.csv", "row,number,name,ip,outcome,message,attempts,seconds\r\n"},
      {"chinese.csv", "\xEF\xBB\xBF序号,编号,名称,IP,结果,信息,尝试次数,秒\r\n"},
  };
  for (const auto& c : cases) {
    const std::string path = scratch.Write(c.name, c.header + row).string();
    std::vector<ReportEntry> entries;
    std::string error;
    ASSERT_TRUE(ReadReport(path, entries, error)) << c.name << ": " << error;
    ASSERT_EQ(entries.size(), 1u) << c.name;
    EXPECT_EQ(entries[0].result.outcome, Outcome::kOk) << c.name;
    EXPECT_EQ(entries[0].address, 0x0A000001u) << c.name;
  }
  // The English header in a workbook.
  std::vector<std::u16string> header = {u"row", u"number", u"name", u"ip", u"outcome",
                                        u"message", u"attempts", u"seconds"};
  std::string error;
  const std::string path = scratch.Path("english.xlsx").string();
  // Written with the table writer directly, since WriteReport gives a workbook the Chinese header.
  // A workbook with that header is read back in the earlier-report test.
  ASSERT_TRUE(workbook::WriteXlsxTable(
      path, u"report", header,
      {{u"2", u"1010101101", u"a", u"10.0.0.1", u"failed", u"x", u"1", u"0.5"}}, error))
      << error;
  std::vector<ReportEntry> entries;
  ASSERT_TRUE(ReadReport(path, entries, error)) << error;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].result.outcome, Outcome::kFailed);
}

TEST(ReportTest, SameFileIsFoundThroughLinks) {
  test_support::ScratchFolder scratch;
  const std::string list = scratch.Write("list.csv", "1,a,10.0.0.1\n").string();
  // The same bytes as the list, so a comparison by content would wrongly call the two files one.
  const std::string other = scratch.Write("other.csv", "1,a,10.0.0.1\n").string();
  std::filesystem::create_hard_link(list, scratch.Path("hard.csv"));
#ifndef _WIN32
  std::filesystem::create_symlink(list, scratch.Path("soft.csv"));
#endif
  // The folder has to exist, or a path through sub/.. may not resolve.
  std::filesystem::create_directory(scratch.Path("sub"));
  const struct {
    std::string name;
    bool same;
  } cases[] = {
      {list, true},
#ifndef _WIN32
      {scratch.Path("soft.csv").string(), true},
#endif
      {scratch.Path("hard.csv").string(), true},
      {scratch.Path("sub/../list.csv").string(), true},
      {other, false},
      {scratch.Path("missing.csv").string(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamesSameFile(c.name, list), c.same) << c.name;
    // Asked both ways round, as the answer must not depend on which path comes first.
    EXPECT_EQ(NamesSameFile(list, c.name), c.same) << c.name;
  }
  // Two equal paths are still not the same file when nothing exists there: identity belongs to
  // files, not to names.
  EXPECT_FALSE(NamesSameFile(scratch.Path("missing.csv").string(), scratch.Path("missing.csv").string()));
}

TEST(ReportTest, ReportTargetIsCheckedBeforeWorkAndLeavesNothingBehind) {
  test_support::ScratchFolder scratch;
  scratch.Write("file", "x");
  scratch.Make("folder.csv");
  scratch.Make("ok");
#ifndef _WIN32
  // Opening a FIFO for writing normally waits for a reader, so a check that simply opened its
  // target could hang here. The kind of file has to be looked at first.
  ASSERT_EQ(::mkfifo(scratch.Path("fifo.csv").c_str(), 0600), 0);
#endif
  const struct {
    std::string name;
    std::string error;  // empty: accepted
  } cases[] = {
      {"ok/r.csv", ""},
      {"ok/r.xlsx", ""},
      {"r.ods", "a report is a .csv or .xlsx file"},
      {"missing/r.csv", scratch.Path("missing").string() + ": no such folder"},
      {"file/r.csv", scratch.Path("file").string() + " is not a folder"},
      {"folder.csv", "is a folder, not a file"},
#ifndef _WIN32
      {"fifo.csv", "not a file"},
#endif
  };
  for (const auto& c : cases) {
    const std::string path = scratch.Path(c.name).string();
    std::string error;
    EXPECT_EQ(CheckReportTarget(path, error), c.error.empty()) << c.name << ": " << error;
    if (!c.error.empty()) {
      EXPECT_EQ(error, path + ": " + c.error) << c.name;
    }
  }
  // An accepted target must leave no trial file in its folder, and a refused one must put nothing
  // into the folder it names.
  EXPECT_EQ(scratch.List("ok"), std::vector<std::string>{});
  EXPECT_EQ(scratch.List("folder.csv"), std::vector<std::string>{});
}

#ifndef _WIN32
TEST(ReportTest, ReadOnlyFolderIsRefusedBeforeWork) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
  test_support::ScratchFolder scratch;
  const auto folder = scratch.Make("ro");
  // The folder can still be listed and entered, but no file can be created in it.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  std::string error;
  EXPECT_FALSE(CheckReportTarget((folder / "r.csv").string(), error));
  EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
  // Write permission comes back so that the folder can be emptied and removed. The checks above
  // use EXPECT, which carries on after a failure, so this line is still reached.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}
#endif

TEST(ReportTest, ReportFileJournalsEachResultAndWritesTheReportOnceAtTheEnd) {
  test_support::ScratchFolder scratch;
  const std::string path = scratch.Path("live.csv").string();
  std::vector<DeviceResult> start(kDevices.size());
  start[3] = {Outcome::kOk, u"from before", 1, 0.5};  // taken over from an earlier report
  ReportFile report(path);
  std::string error;
  // Open comes first because it claims the report for this batch; Start then begins the journal
  // with the results taken over.
  ASSERT_TRUE(report.Open(error)) << error;
  ASSERT_TRUE(report.Start(kDevices, start, error)) << error;
  // Nothing replaces an earlier report until the end.
  EXPECT_FALSE(scratch.Exists("live.csv"));
  std::vector<DeviceResult> results = start;
  results[1] = {Outcome::kOk, u"v2", 1, 0.1};
  results[0] = {Outcome::kFailed, u"a\tb\nc", 2, 3.0};
  // Results come in the order devices finish, not in list order. The journal keeps that order, so
  // the second device is read back before the first.
  report.Update(1, results[1]);
  report.Update(0, results[0]);
  // What a kill now would leave: the journal, read as --only-failed reads it.
  std::vector<ReportEntry> entries;
  std::string readFrom;
  // The report is still open here, so each Update must have put its record in the file by the time
  // it returns.
  ASSERT_TRUE(ReadJournal(JournalPathFor(path), entries, error)) << error;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].address, 0u);  // row 9's IP is no address
  EXPECT_FALSE(entries[0].addressParsed);
  EXPECT_EQ(entries[0].result.message, u"from before");
  EXPECT_EQ(entries[1].address, 0x0A000002u);
  EXPECT_EQ(entries[1].result.outcome, Outcome::kOk);
  EXPECT_EQ(entries[2].result.message, u"a\tb\nc");
  EXPECT_EQ(entries[2].result.attempts, 2);

  // A second batch on the same report is refused while the first holds it.
  ReportFile second(path);
  // Both holders live in one process, so the lock must also work within a process. POSIX record
  // locks taken with fcntl belong to the process and would let the second one in.
  EXPECT_FALSE(second.Open(error));
  EXPECT_EQ(error, path + ": another batch is writing this report (" + path + ".lock)");
  // ReadJournal above reads regardless of the lock, while this call respects it: results that are
  // still changing must not decide what runs again.
  EXPECT_FALSE(ReadEarlierResults(path, entries, readFrom, error));
  EXPECT_NE(error.find("a batch is still writing this report"), std::string::npos) << error;

  // Write takes the full set of results and does not rely on the updates alone: the third device
  // never had one, and the fourth was only taken over at the start.
  ASSERT_TRUE(report.Write(results, error)) << error;
  EXPECT_NE(scratch.Read("live.csv").find("10.0.0.2,ok,v2"), std::string::npos);
  EXPECT_NE(scratch.Read("live.csv").find("bad ip,ok,from before"), std::string::npos);
  // The journal went with the report; the empty lock file stays.
  EXPECT_EQ(scratch.List(), (std::vector<std::string>{"live.csv", "live.csv.lock"}));
}

}  // namespace
}  // namespace moravel::batch
