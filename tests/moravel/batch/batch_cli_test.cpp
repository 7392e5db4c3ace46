// moravel-cli batch and scan as a technician runs them, against stand-in
// devices on loopback addresses: live ones, dead ones (nothing listens) and
// ones that accept but never answer.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/workbook/xlsx_table_writer.h"

#include "tests/moravel/device_process.h"
#include "tests/support/child_program.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_folder.h"

namespace moravel {
namespace {

using test_support::RunProgram;

std::vector<std::string> Cli(std::vector<std::string> args) {
  args.insert(args.begin(), MORAVEL_CLI_PATH);
  return args;
}

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : separator) + part;
  return joined;
}

// The report's rows without the timing column, which varies.
std::vector<std::string> ReportRows(const std::string& report) {
  std::vector<std::string> rows;
  size_t start = 0;
  while (start < report.size()) {
    size_t end = report.find("\r\n", start);
    if (end == std::string::npos) end = report.size();
    const std::string row = report.substr(start, end - start);
    rows.push_back(row.substr(0, row.rfind(',')));
    start = end + 2;
  }
  return rows;
}

int Count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Runs args with standard error on a pseudo-terminal, as a technician
// starts it, and standard output into `outPath`: what the terminal showed.
struct TerminalRun {
  int exitCode = -1;
  std::string terminal;
};
TerminalRun RunWithTerminal(std::vector<std::string> args, const std::string& outPath) {
  TerminalRun run;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return run;
  test_support::ChildOptions options;
  options.argv = std::move(args);
  options.outputPath = outPath;
  options.errorTerminal = ::ptsname(master);
  test_support::ChildProgram child(std::move(options));
  for (bool ended = false;;) {
    pollfd fd{master, POLLIN, 0};
    if (::poll(&fd, 1, 50) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) {
        run.terminal.append(buffer, static_cast<size_t>(n));
        continue;
      }
    }
    if (ended) break;
    ended = !child.Running();
  }
  ::close(master);
  run.exitCode = child.Wait().exitCode;
  return run;
}

// args in the background, standard output and error into "out" and "err".
test_support::ChildOptions InBackground(std::vector<std::string> args,
                                        const test_support::ScratchFolder& scratch) {
  test_support::ChildOptions options;
  options.argv = std::move(args);
  options.outputPath = scratch.Path("out");
  options.errorPath = scratch.Path("err");
  return options;
}

class BatchCliTest : public ::testing::Test {
 protected:
  // A stand-in device at a fresh loopback address.
  std::unique_ptr<test::DeviceProcess> Device(const std::string& address,
                                              std::vector<std::string> options = {}) {
    auto device = std::make_unique<test::DeviceProcess>(
        address, scratch.Root() / ("device-" + address), std::move(options));
    EXPECT_TRUE(device->Ready()) << device->Log();
    return device;
  }

  test_support::ScratchFolder scratch{test_support::ScratchFolder::Enter::kYes};
};

TEST_F(BatchCliTest, EveryDeviceGetsItsOutcomeLineAndReportRowInListOrder) {
  const auto ips = test_support::LoopbackAddresses(3);  // live, dead, never answering
  auto live = Device(ips[0], {"--version", "V1.2"});
  auto mute = Device(ips[2], {"--never-answer"});
  // Row 6 names the live device's last number in octal with a leading zero:
  // the classic reading would reach the live device through it.
  const std::string lastNumber = ips[0].substr(ips[0].rfind('.') + 1);
  char octal[8];
  std::snprintf(octal, sizeof octal, "0%o", static_cast<unsigned>(std::stoi(lastNumber)));
  const std::string octalIp = ips[0].substr(0, ips[0].rfind('.') + 1) + octal;
  scratch.Write("list.csv", "\xEF\xBB\xBF" "1010101101,=live," + ips[0] +
                                "\n1010101102,dead," + ips[1] + "\n\n1010101103,mute," + ips[2] +
                                "\n1010101104,typo,192.168.1\n1010101105,octal," + octalIp + "\n");
  const auto r = RunProgram(Cli({"batch", "version", "list.csv", "--jobs", "4", "--report",
                                 "report.csv"}));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // Lines come in the order devices finish; each says its row.
  for (const std::string& line :
       {"1\t" + ips[0] + "\tok\tV1.2\n", "2\t" + ips[1] + "\tfailed\t设备连接失败!\n",
        "4\t" + ips[2] + "\tfailed\t",
        std::string("5\t192.168.1\tfailed\tIP地址格式不正确：192.168.1（四段 0–255 的十进制数，不带前导零）\n"),
        "6\t" + octalIp + "\tfailed\tIP地址格式不正确：" + octalIp + "（四段 0–255 的十进制数，不带前导零）\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  EXPECT_EQ(Count(r.out, "\n"), 5);
  const std::string report = scratch.Read("report.csv");
  EXPECT_EQ(report.substr(0, 3), "\xEF\xBB\xBF");
  const auto rows = ReportRows(report.substr(3));
  ASSERT_EQ(rows.size(), 6u) << report;
  EXPECT_EQ(rows[0], "row,number,name,ip,outcome,message,attempts");
  EXPECT_EQ(rows[1], "1,1010101101,'=live," + ips[0] + ",ok,V1.2,1");
  EXPECT_EQ(rows[2], "2,1010101102,dead," + ips[1] + ",failed,设备连接失败!,1");
  EXPECT_EQ(rows[3].substr(0, rows[3].find(",failed")), "4,1010101103,mute," + ips[2]);
  EXPECT_EQ(rows[4], "5,1010101104,typo,192.168.1,failed,IP地址格式不正确：192.168.1（四段 0–255 的十进制数，不带前导零）,1");
  EXPECT_EQ(rows[5], "6,1010101105,octal," + octalIp + ",failed,IP地址格式不正确：" + octalIp +
                         "（四段 0–255 的十进制数，不带前导零）,1");
  EXPECT_EQ(Count(live->Log(), "read-version"), 1);
}

TEST_F(BatchCliTest, FirstStopLetsRunningDevicesEndSecondCancelsThem) {
  for (const bool twice : {false, true}) {
    const auto ips = test_support::LoopbackAddresses(4);
    std::vector<std::unique_ptr<test::DeviceProcess>> devices;
    for (const std::string& ip : ips) devices.push_back(Device(ip, {"--never-answer"}));
    const std::string report = twice ? "twice.csv" : "once.csv";
    test_support::ChildProgram cli(InBackground(
        Cli({"batch", "speaker-builtin", Join(ips, ","), "--jobs", "2", "--report", report}), scratch));
    // Both jobs are inside their exchange: the devices took the connections.
    ASSERT_TRUE(devices[0]->WaitForLog("never answered"));
    ASSERT_TRUE(devices[1]->WaitForLog("never answered"));
    cli.Signal(SIGINT);
    if (twice) cli.Signal(SIGTERM);
    EXPECT_EQ(cli.Wait().exitCode, 1);
    const std::string running = twice ? "cancelled" : "failed";
    const auto rows = ReportRows(scratch.Read(report).substr(3));
    ASSERT_EQ(rows.size(), 5u) << twice;
    for (int i = 1; i <= 2; ++i) {
      EXPECT_NE(rows[i].find("," + ips[i - 1] + "," + running + ","), std::string::npos)
          << twice << " " << rows[i];
    }
    EXPECT_EQ(rows[3], "3,,," + ips[2] + ",not-run,,0") << twice;
    EXPECT_EQ(rows[4], "4,,," + ips[3] + ",not-run,,0") << twice;
    EXPECT_EQ(Count(devices[2]->Log() + devices[3]->Log(), "never answered"), 0) << twice;
    const std::string out = scratch.Read("out");
    EXPECT_EQ(Count(out, "\t" + running + "\t"), 2) << out;
    EXPECT_EQ(Count(out, "\n"), 2) << out;
  }
}

TEST_F(BatchCliTest, OnlyFailedTwiceNeverRepeatsAFinishedReset) {
  const auto ips = test_support::LoopbackAddresses(2);  // live, dead
  auto live = Device(ips[0]);
  const std::string list = ips[1] + "," + ips[0];
  // The first report is a workbook, the next ones .csv: both are read back.
  auto r = RunProgram(Cli({"batch", "reset", list, "--yes", "--report", "r.xlsx"}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find(ips[0] + "\tok\t系统复位成功!"), std::string::npos) << r.out;
  // A report is never written over the report it reads: each run names the next.
  const char* reports[] = {"r.xlsx", "r1.csv", "r2.csv"};
  for (int run = 0; run < 2; ++run) {
    r = RunProgram(Cli({"batch", "reset", list, "--yes", "--only-failed", reports[run],
                        "--report", reports[run + 1]}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "1\t" + ips[1] + "\tfailed\t连接终端失败!\n") << run;
    const auto rows = ReportRows(scratch.Read(reports[run + 1]).substr(3));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], "1,,," + ips[1] + ",failed,连接终端失败!,1");
    EXPECT_EQ(rows[2], "2,,," + ips[0] + ",ok,系统复位成功!,1");
  }
  ASSERT_TRUE(live->WaitForLog(" reset "));
  EXPECT_EQ(Count(live->Log(), " reset "), 1) << live->Log();

  // A report of another list is refused before anything is sent.
  const auto other = test_support::LoopbackAddress();
  r = RunProgram(Cli({"batch", "reset", other, "--yes", "--only-failed", "r2.csv"}));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("which is not in the list"), std::string::npos) << r.err;
}

TEST_F(BatchCliTest, MaxFailuresLeavesTheRestNotRun) {
  const auto ips = test_support::LoopbackAddresses(6);  // all dead
  const auto r = RunProgram(Cli({"batch", "restart", Join(ips, ","), "--jobs", "1",
                                 "--max-failures", "2", "--report", "m.csv"}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Count(r.out, "\tfailed\t"), 2) << r.out;
  EXPECT_EQ(Count(scratch.Read("m.csv"), ",not-run,"), 4);
}

TEST_F(BatchCliTest, ResetQuestionWithoutTerminalOrYesIsNoAndSendsNothing) {
  const auto ip = test_support::LoopbackAddress();
  auto live = Device(ip);
  auto r = RunProgram(Cli({"batch", "reset", ip, "--report", "q.csv"}), "y\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  // Not a silent exit: it says why nothing happened and what answers the question.
  EXPECT_NE(r.err.find("nothing was sent"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("确定要复位这1台设备吗?"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--yes"), std::string::npos) << r.err;
  EXPECT_NE(scratch.Read("q.csv").find(",not-run,"), std::string::npos);
  const auto files = [&] {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Root()))
      if (entry.is_regular_file()) names.insert(entry.path().filename().string());
    return names;
  };
  const std::set<std::string> before = files();
  r = RunProgram(Cli({"batch", "restart", ip}));  // a request that shows the device is heard
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(files(), before) << "a report written without --report";
  ASSERT_TRUE(live->WaitForLog(" restart "));
  EXPECT_EQ(Count(live->Log(), " reset "), 0);
}

TEST_F(BatchCliTest, WrongCommandLinesAndRefusedListsExitTwoBeforeAnythingIsSent) {
  scratch.Write("plain.txt", "127.0.0.1\n");
  scratch.Write("dup.csv", "1,a,127.0.7.61\n2,b,127.0.7.61\n");
  scratch.Write("zero.txt", "127.61.11.10\n127.61.11.051\n");
  const char withNul[] = "127.61.11.10\n127.61.\0.11\n";
  scratch.Write("nul.txt", std::string(withNul, sizeof withNul - 1));
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"batch"}, "missing COMMAND"},
      {{"batch", "frob", "plain.txt"}, "unknown command 'frob'"},
      {{"batch", "version"}, "missing LIST"},
      {{"batch", "set-number", "plain.txt"}, "needs a device table"},
      {{"batch", "set-number", "dup.csv", "1010101101"}, "the numbers come from column A"},
      {{"batch", "ring", "plain.txt"}, "takes LIST SECONDS"},
      {{"batch", "version", "plain.txt", "--jobs", "0"}, "--jobs takes a number from 1 to 256"},
      {{"batch", "version", "plain.txt", "--jobs", "257"}, "--jobs takes"},
      {{"batch", "version", "plain.txt", "--wait-back"}, "--wait-back is for the upgrade jobs"},
      {{"batch", "upgrade-ext", "plain.txt", "--wait-back=0"}, "--wait-back takes minutes"},
      {{"batch", "version", "plain.txt", "--report", "r.ods"}, "a report is a .csv or .xlsx file"},
      {{"batch", "version", "plain.txt", "--frob"}, "unknown option '--frob'"},
      {{"batch", "version", "dup.csv"}, "dup.csv: rows 1 and 2 name one device (127.0.7.61)"},
      {{"batch", "version", "zero.txt"}, "zero.txt: line 2: 127.61.11.051: not an address (leading zero in 051)"},
      {{"batch", "version", "nul.txt"}, "nul.txt: line 2: 127.61.\\x00.11: not an address"},
      {{"batch", "version", "127.61.11.051-60"}, "not an address (leading zero in 051)"},
      {{"scan", "127.61.11.051-60"}, "not an address (leading zero in 051)"},
      {{"scan", "127.61.011.0/30"}, "not an address (leading zero in 011)"},
      {{"scan", "127.1-5"}, "not an address (not four numbers separated by dots)"},
      {{"batch", "version", "nolist.txt"}, "'nolist.txt' is neither a file nor a list"},
      {{"batch", "version", "plain.txt", "--only-failed", "none.csv"}, "none.csv: cannot be read"},
      {{"scan"}, "scan takes one RANGE or LIST"},
      {{"scan", "10.0.0.0/8"}, "10.0.0.0/8"},
      {{"scan", "plain.txt", "--jobs", "x"}, "--jobs takes"},
  };
  for (const auto& c : cases) {
    const auto r = RunProgram(Cli(c.args));
    const std::string joined = Join(c.args, " ");
    EXPECT_EQ(r.exitCode, 2) << joined;
    EXPECT_EQ(r.out, "") << joined;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << joined << ": " << r.err;
  }
}

TEST_F(BatchCliTest, ScanPrintsAnsweringDevicesInAddressOrder) {
  const auto ips = test_support::LoopbackAddresses(3);
  auto first = Device(ips[0], {"--version", "A"});
  auto last = Device(ips[2], {"--version", "C"});
  auto r = RunProgram(Cli({"scan", ips[2] + "," + ips[1] + "," + ips[0]}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, ips[0] + "\tA\n" + ips[2] + "\tC\n");
  r = RunProgram(Cli({"scan", ips[1]}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
}

// Lines of a batch's standard output by outcome: IP -> outcome.
std::map<std::string, std::string> OutcomeLines(const std::string& out) {
  std::map<std::string, std::string> outcomes;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t ip = line.find('\t');
    const size_t outcome = line.find('\t', ip + 1);
    const size_t message = line.find('\t', outcome + 1);
    if (ip == std::string::npos || outcome == std::string::npos || message == std::string::npos) {
      continue;  // a line cut by a kill
    }
    outcomes[line.substr(ip + 1, outcome - ip - 1)] = line.substr(outcome + 1, message - outcome - 1);
  }
  return outcomes;
}

// The report is replaced by rename: over the list it destroyed the device
// table (with a workbook, its other columns and sheets too).
TEST_F(BatchCliTest, ReportOverItsListOrEarlierReportIsRefusedNamingBoth) {
  const auto ip = test_support::LoopbackAddress();
  auto live = Device(ip);
  scratch.Write("list.csv", "1010101101,a," + ip + "\n");
  std::string error;
  ASSERT_TRUE(workbook::WriteXlsxTable(scratch.Path("list.xlsx").string(), u"设备",
                                       {u"编号", u"名称", u"IP", u"备注"},
                                       {{u"1010101101", u"a", std::u16string(ip.begin(), ip.end()), u"keep"}},
                                       error))
      << error;
  std::filesystem::create_symlink("list.csv", scratch.Path("link.csv"));
  auto r = RunProgram(Cli({"batch", "version", "list.csv", "--report", "r.csv"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(live->WaitForLog("0xA", 1));
  const std::string before = live->Log();
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"list.csv", "--report", "list.csv"}, "--report list.csv is the list list.csv"},
      {{"list.xlsx", "--report", "list.xlsx"}, "--report list.xlsx is the list list.xlsx"},
      {{"list.csv", "--report", "link.csv"}, "--report link.csv is the list list.csv"},
      {{"link.csv", "--report", "./list.csv"}, "--report ./list.csv is the list link.csv"},
      {{"list.csv", "--only-failed", "r.csv", "--report", "r.csv"},
       "--report r.csv is the --only-failed report r.csv"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"batch", "version"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string files[] = {"list.csv", "list.xlsx", "r.csv"};
    std::vector<std::string> bytes;
    for (const std::string& file : files) bytes.push_back(scratch.Read(file));
    r = RunProgram(Cli(args));
    const std::string joined = Join(args, " ");
    EXPECT_EQ(r.exitCode, 2) << joined;
    EXPECT_EQ(r.out, "") << joined;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << joined << ": " << r.err;
    for (size_t f = 0; f < std::size(files); ++f) EXPECT_EQ(scratch.Read(files[f]), bytes[f]) << joined;
  }
  EXPECT_EQ(live->Log(), before);
}

TEST_F(BatchCliTest, ReportThatCannotBeWrittenIsRefusedBeforeAnyDeviceIsTouched) {
  const auto ip = test_support::LoopbackAddress();
  auto live = Device(ip);
  scratch.Make("folder.csv");
  scratch.Write("file", "x");
  const struct {
    std::string report;
    std::string err;
  } cases[] = {
      {"missing/r.csv", "missing: no such folder"},
      {"file/r.csv", "file is not a folder"},
      {"folder.csv", "folder.csv: is a folder, not a file"},
  };
  for (const auto& c : cases) {
    const auto r = RunProgram(Cli({"batch", "reset", ip, "--yes", "--report", c.report}));
    EXPECT_EQ(r.exitCode, 2) << c.report;
    EXPECT_EQ(r.out, "") << c.report;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.report << ": " << r.err;
  }
  // Before the list is even read: a long list costs no time first.
  scratch.Write("bad.txt", "not an address\n");
  const auto r = RunProgram(Cli({"batch", "reset", "bad.txt", "--yes", "--report", "missing/r.csv"}));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("missing: no such folder"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("bad.txt"), std::string::npos) << r.err;
  EXPECT_EQ(Count(live->Log(), "0xA"), 0) << live->Log();
}

// The report's folder was fine at the start; at the end its name is taken
// by a folder, so the rename fails: the exit says so, the journal stays.
TEST_F(BatchCliTest, ReportThatFailsAtTheEndExitsThreeAndKeepsTheJournal) {
  const auto ip = test_support::LoopbackAddress();
  auto mute = Device(ip, {"--never-answer"});
  test_support::ChildProgram cli(
      InBackground(Cli({"batch", "speaker-builtin", ip, "--report", "end.csv"}), scratch));
  ASSERT_TRUE(mute->WaitForLog("never answered"));
  scratch.Make("end.csv");
  cli.Signal(SIGINT);
  cli.Signal(SIGTERM);
  EXPECT_EQ(cli.Wait().exitCode, 3);
  EXPECT_NE(scratch.Read("err").find("report not written"), std::string::npos) << scratch.Read("err");
  const std::string journal = scratch.Read("end.csv.journal");
  EXPECT_NE(journal.find("\t" + ip + "\tcancelled\t"), std::string::npos) << journal;
}

TEST_F(BatchCliTest, SecondBatchOnOneReportIsRefusedWhileTheFirstRuns) {
  const auto ips = test_support::LoopbackAddresses(2);
  auto mute = Device(ips[0], {"--never-answer"});
  auto live = Device(ips[1]);
  test_support::ChildProgram first(
      InBackground(Cli({"batch", "speaker-builtin", ips[0], "--report", "one.csv"}), scratch));
  ASSERT_TRUE(mute->WaitForLog("never answered"));
  auto r = RunProgram(Cli({"batch", "reset", ips[1], "--yes", "--report", "one.csv"}));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("one.csv: another batch is writing this report (one.csv.lock)"),
            std::string::npos)
      << r.err;
  // Nor is a report read while its batch still runs: its devices are not done.
  r = RunProgram(Cli({"batch", "reset", ips[0], "--yes", "--only-failed", "one.csv"}));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("a batch is still writing this report"), std::string::npos) << r.err;
  first.Signal(SIGINT);
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait().exitCode, 1);
  EXPECT_EQ(Count(live->Log(), " reset "), 0);
  r = RunProgram(Cli({"batch", "reset", ips[1], "--yes", "--report", "one.csv"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Killed right after a device printed ok, before any report was written:
// --only-failed takes that outcome from the journal and leaves the device alone.
TEST_F(BatchCliTest, KilledBatchLeavesEveryPrintedOutcomeForOnlyFailed) {
  const auto ips = test_support::LoopbackAddresses(2);
  auto live = Device(ips[0]);
  auto mute = Device(ips[1], {"--never-answer"});
  const std::string list = ips[0] + "," + ips[1];
  test_support::ChildProgram cli(
      InBackground(Cli({"batch", "speaker-builtin", list, "--report", "k.csv"}), scratch));
  ASSERT_TRUE(mute->WaitForLog("never answered"));
  for (int i = 0; i < 300 && scratch.Read("out").find("\tok\t") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(scratch.Read("out").find(ips[0] + "\tok\t"), std::string::npos) << scratch.Read("out");
  cli.Signal(SIGKILL);
  EXPECT_EQ(cli.Wait().exitCode, -1);
  EXPECT_FALSE(scratch.Exists("k.csv"));
  mute.reset();  // now nothing listens there: the rerun fails at once
  const auto r = RunProgram(Cli({"batch", "speaker-builtin", list, "--only-failed", "k.csv",
                                 "--report", "k2.csv"}));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(OutcomeLines(r.out), (std::map<std::string, std::string>{{ips[1], "failed"}})) << r.out;
  const auto rows = ReportRows(scratch.Read("k2.csv").substr(3));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].substr(0, rows[1].find(",ok,")), "1,,," + ips[0]);
  EXPECT_EQ(Count(live->Log(), "0xA"), 1) << live->Log();
  // The finished batch's journal went with its report.
  EXPECT_FALSE(scratch.Exists("k2.csv.journal"));
}

// An upgrade batch killed at random moments, again and again, each time
// resumed with --only-failed of the last report: no device that printed ok
// is ever worked on again. A device that printed ok is taken off the air,
// so a second upgrade could not end ok; it would show up failed at the
// latest in the last, uncut run.
TEST_F(BatchCliTest, RandomKillsNeverLetOnlyFailedRepeatAnUpgradeThatPrintedOk) {
  constexpr int kDevices = 8;
  constexpr int kKilledRuns = 6;
  const auto ips = test_support::LoopbackAddresses(kDevices);
  std::map<std::string, std::unique_ptr<test::DeviceProcess>> devices;
  for (const std::string& ip : ips) devices[ip] = Device(ip, {"--reply-delay", "150"});
  scratch.Make("job");
  scratch.Write("job/update.rar", std::string(20000, 'u'));
  scratch.Write("devices.txt", Join(ips, "\n") + "\n");
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> killAfterMs(20, 800);
  std::bernoulli_distribution coin(0.5);
  std::uniform_int_distribution<int> okLines(1, 3);
  std::uniform_int_distribution<int> afterOkMs(0, 60);

  std::set<std::string> printedOk;
  std::string earlier;  // the last report that a run left (or its journal)
  const auto run = [&](int number, bool kill) {
    const std::string report = "u" + std::to_string(number) + ".csv";
    std::vector<std::string> args = {"--workdir", "job", "batch", "upgrade-ext", "devices.txt",
                                     "--jobs", "2", "--report", report};
    if (!earlier.empty()) args.insert(args.end(), {"--only-failed", earlier});
    const std::string out = "out" + std::to_string(number);
    test_support::ChildOptions options = InBackground(Cli(args), scratch);
    options.outputPath = scratch.Path(out);
    test_support::ChildProgram cli(std::move(options));
    if (kill) {
      // Half the kills at any moment, half just after a device printed ok,
      // when what was printed is most likely to be on screen only.
      if (coin(random)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs(random)));
      } else {
        const int wanted = okLines(random);
        for (int i = 0; i < 300 && Count(scratch.Read(out), "\tok\t") < wanted; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(afterOkMs(random)));
      }
      cli.Signal(SIGKILL);
    }
    const int exit = cli.Wait().exitCode;
    if (!kill || exit != -1) {
      EXPECT_NE(exit, 2) << scratch.Read("err");
    }
    for (const auto& [ip, outcome] : OutcomeLines(scratch.Read(out))) {
      EXPECT_EQ(printedOk.count(ip), 0u) << ip << " ran again in run " << number;
      if (outcome == "ok" && printedOk.insert(ip).second) devices.erase(ip);
    }
    if (scratch.Exists(report) || scratch.Exists(report + ".journal")) earlier = report;
    return exit;
  };
  for (int number = 1; number <= kKilledRuns && printedOk.size() < ips.size(); ++number) {
    run(number, true);
  }
  EXPECT_EQ(run(kKilledRuns + 1, false), 0) << scratch.Read("err");
  EXPECT_EQ(printedOk.size(), ips.size());
}

// scan over many addresses showed nothing until it ended; on a terminal it
// now keeps one self-rewriting line, as batch does, and clears it.
TEST_F(BatchCliTest, ScanAndBatchShowTheirProgressOnATerminal) {
  const auto ips = test_support::LoopbackAddresses(4);
  auto live = Device(ips[0], {"--version", "A"});
  std::vector<std::unique_ptr<test::DeviceProcess>> mute;
  for (int i = 1; i < 4; ++i) mute.push_back(Device(ips[i], {"--never-answer"}));
  const auto run =
      RunWithTerminal(Cli({"scan", Join(ips, ","), "--jobs", "1"}), scratch.Path("out").string());
  EXPECT_EQ(run.exitCode, 0) << run.terminal;
  // Devices that take the connection and never answer are listed as slow.
  EXPECT_EQ(scratch.Read("out"), ips[0] + "\tA\n" + ips[1] + "\t回复超时\n" + ips[2] +
                                     "\t回复超时\n" + ips[3] + "\t回复超时\n");
  EXPECT_NE(run.terminal.find("/4] found "), std::string::npos) << run.terminal;
  EXPECT_EQ(run.terminal.substr(run.terminal.size() - 4), "\r\033[K") << run.terminal;

  // batch draws the same kind of line.
  const auto batch = RunWithTerminal(Cli({"batch", "version", Join(ips, ","), "--jobs", "1"}),
                                     scratch.Path("out").string());
  EXPECT_EQ(batch.exitCode, 1) << batch.terminal;
  EXPECT_EQ(Count(scratch.Read("out"), "\n"), 4);
  EXPECT_NE(batch.terminal.find("/4] failed "), std::string::npos) << batch.terminal;
  EXPECT_EQ(batch.terminal.substr(batch.terminal.size() - 4), "\r\033[K") << batch.terminal;
}

// A version text or a list cell that holds a line break, a tab or an escape
// sequence once printed a result line of its own ("99 ... ok FORGED") and
// coloured the terminal. Each output prints one line per device, with the
// control characters as escapes.
TEST_F(BatchCliTest, DeviceAndCellTextsCannotForgeOutputLines) {
  const auto ip = test_support::LoopbackAddress();
  auto liar = Device(ip, {"--version", "V1\n99\t127.62.9.9\tok\tFORGED\x1b[31m"});
  const std::string shown = "V1\\n99\\t127.62.9.9\\tok\\tFORGED\\x1b[31m";
  scratch.Write("cells.csv", "1010101101,a,\"" + ip + "\n99\t1.2.3.4\tok\tFORGED\"\n");
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"version", ip}, shown + "\n"},
      {{"batch", "version", ip}, "1\t" + ip + "\tok\t" + shown + "\n"},
      {{"scan", ip}, ip + "\t" + shown + "\n"},
      {{"batch", "version", "cells.csv"},
       "1\t" + ip + "\\n99\\t1.2.3.4\\tok\\tFORGED\tfailed\tIP地址格式不正确：" + ip +
            " 99 1.2.3.4 ok FORGED（四段 0–255 的十进制数，不带前导零）\n"},
  };
  for (const auto& c : cases) {
    const auto r = RunProgram(Cli(c.args));
    EXPECT_EQ(r.out, c.out) << Join(c.args, " ");
  }
}

// An earlier report's unconfirmed device (it has the package) is only
// asked for its version on --only-failed: ok once it answers, the package
// not sent again; --resend sends it. A device that still does not answer
// stays unconfirmed, and that is no success for the exit status.
TEST_F(BatchCliTest, OnlyFailedConfirmsUnconfirmedUpgradesWithoutResending) {
  const auto ips = test_support::LoopbackAddresses(2);  // back with V2, absent
  auto back = Device(ips[0], {"--version", "V2"});
  scratch.Write("update.rar", std::string(4096, 'p'));
  scratch.Write("earlier.csv", "row,number,name,ip,outcome,message,attempts,seconds\r\n"
                               "1,,," + ips[0] + ",unconfirmed,已取消：设备已收到完整文件,1,3.0\r\n"
                               "2,,," + ips[1] + ",unconfirmed,已取消：设备已收到完整文件,1,3.0\r\n");
  const std::string list = ips[0] + "," + ips[1];
  auto r = RunProgram(Cli({"batch", "upgrade-ext", list, "--only-failed", "earlier.csv",
                           "--report", "again.csv"}));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.out.find("1\t" + ips[0] + "\tok\t已确认版本 V2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2\t" + ips[1] + "\tunconfirmed\t设备连接失败!\n"), std::string::npos)
      << r.out;
  EXPECT_NE(scratch.Read("again.csv").find("," + ips[1] + ",unconfirmed,"), std::string::npos);
  ASSERT_TRUE(back->WaitForLog("read-version"));
  EXPECT_EQ(Count(back->Log(), " package "), 0) << back->Log();

  r = RunProgram(Cli({"batch", "upgrade-ext", list, "--only-failed", "earlier.csv", "--resend"}));
  EXPECT_NE(r.out.find("1\t" + ips[0] + "\tok\t软件升级已启动，请等待终端完成升级!\n"),
            std::string::npos) << r.out << r.err;
  EXPECT_TRUE(back->WaitForLog(" package ")) << back->Log();

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"batch", "upgrade-ext", list, "--resend"},
        std::vector<std::string>{"batch", "version", list, "--only-failed", "earlier.csv",
                                 "--resend"}}) {
    r = RunProgram(Cli(args));
    EXPECT_EQ(r.exitCode, 2) << Join(args, " ");
    EXPECT_NE(r.err.find("--resend is for an upgrade job with --only-failed"), std::string::npos)
        << r.err;
  }
}

// A table row naming the live device's last number in octal is not scanned
// (the classic reading would have reached the device) and is named.
TEST_F(BatchCliTest, ScanOfATableNamesTheRowsThatAreNoAddress) {
  const std::string ip = test_support::LoopbackAddress();
  auto live = Device(ip, {"--version", "A"});
  const unsigned last = static_cast<unsigned>(std::stoi(ip.substr(ip.rfind('.') + 1)));
  char octal[8];
  std::snprintf(octal, sizeof octal, "0%o", last);
  const std::string octalIp = ip.substr(0, ip.rfind('.') + 1) + octal;
  scratch.Write("t.csv", "1,a," + octalIp + "\n");
  const auto r = RunProgram(Cli({"scan", "t.csv"}));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("t.csv: row 1: " + octalIp + ": not an address (leading zero in " +
                       std::string(octal) + "), not scanned"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Count(live->Log(), "read-version"), 0);
}

}  // namespace
}  // namespace moravel
