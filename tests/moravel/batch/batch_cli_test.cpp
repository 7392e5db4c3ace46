// moravel-cli batch and scan as a technician runs them, against stand-in
// devices on loopback addresses: live ones, dead ones (nothing listens) and
// ones that accept but never answer.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/moravel/child_process.h"
#include "tests/moravel/device_process.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_folder.h"

namespace moravel {
namespace {

using test::RunProgram;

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
    test::SpawnedProgram cli(Cli({"batch", "speaker-builtin", Join(ips, ","), "--jobs", "2",
                                  "--report", report}),
                             scratch.Path("out").string(), scratch.Path("err").string());
    // Both jobs are inside their exchange: the devices took the connections.
    ASSERT_TRUE(devices[0]->WaitForLog("never answered"));
    ASSERT_TRUE(devices[1]->WaitForLog("never answered"));
    cli.Signal(SIGINT);
    if (twice) cli.Signal(SIGTERM);
    EXPECT_EQ(cli.Wait(), 1);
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
  for (int run = 0; run < 2; ++run) {
    r = RunProgram(Cli({"batch", "reset", list, "--yes", "--only-failed",
                        run == 0 ? "r.xlsx" : "r.csv", "--report", "r.csv"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "1\t" + ips[1] + "\tfailed\t连接终端失败!\n") << run;
    const auto rows = ReportRows(scratch.Read("r.csv").substr(3));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], "1,,," + ips[1] + ",failed,连接终端失败!,1");
    EXPECT_EQ(rows[2], "2,,," + ips[0] + ",ok,系统复位成功!,1");
  }
  ASSERT_TRUE(live->WaitForLog(" reset "));
  EXPECT_EQ(Count(live->Log(), " reset "), 1) << live->Log();

  // A report of another list is refused before anything is sent.
  const auto other = test_support::LoopbackAddress();
  r = RunProgram(Cli({"batch", "reset", other, "--yes", "--only-failed", "r.csv"}));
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
  EXPECT_NE(scratch.Read("q.csv").find(",not-run,"), std::string::npos);
  r = RunProgram(Cli({"batch", "restart", ip}));  // a request that shows the device is heard
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(live->WaitForLog(" restart "));
  EXPECT_EQ(Count(live->Log(), " reset "), 0);
}

TEST_F(BatchCliTest, WrongCommandLinesAndRefusedListsExitTwoBeforeAnythingIsSent) {
  scratch.Write("plain.txt", "127.0.0.1\n");
  scratch.Write("dup.csv", "1,a,127.0.7.61\n2,b,127.0.7.61\n");
  scratch.Write("zero.txt", "127.61.11.10\n127.61.11.051\n");
  scratch.Write("nul.txt", std::string("127.61.11.10\n127.61.\0.11\n", 27));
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
