// tabrix-cli generate end to end: the built program on CSV files in a
// scratch folder, with the real engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/platform/file_lock.h"
#include "tests/support/child_program.h"
#include "tests/tabrix/generate/test_support.h"

namespace tabrix {
namespace {

using testing::ReadBytes;
using test_support::ScratchFolder;
using testing::WriteBytes;

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

// Callers pass only what follows "generate"; the program path and that word are put in front.
// Files are named relative to the scratch folder the test has entered.
CliRun RunCli(const std::string& arguments, std::vector<test_support::ChildLimit> limits = {}) {
  test_support::ChildOptions options;
  options.argv = test_support::Words(arguments);
  options.argv.insert(options.argv.begin(), {TABRIX_CLI_PATH, "generate"});
  options.limits = std::move(limits);
  const test_support::ChildRun run = test_support::RunChild(std::move(options));
  return {run.exitCode, run.out, run.err};
}

// The byte-order mark is a literal of its own because a hex escape takes in all hex digits after
// it: "\xBF1000000001" would be read as one escape. The second row has no name, which is allowed.
const std::string kTwoRows =
    "\xEF\xBB\xBF" "1000000001,一号门,192.168.1.10,255.255.255.0,192.168.1.1\r\n"
    "1000000002,,192.168.1.20,255.255.255.0,192.168.1.1\r\n";

TEST(CliGenerateTest, ExitStatusMessagesAndFiles) {
  struct Case {
    const char* edge;
    std::string csv;
    std::string arguments;
    // The status tells how far a run got: 4 when the table cannot be read, 2 when a row is at
    // fault, both before test.xml is touched; 1 when planning fails after test.xml was replaced; 0
    // for success, including an empty table, which writes nothing.
    int status;
    std::string out;  // exact, or "" when any output is accepted
    std::string err;  // exact
    bool written;     // test.xml replaced
  };
  const std::vector<Case> cases = {
      {"empty table", "", "t.csv", 0, "", "", false},
      {"first fault only",
       "1000000001,a,10.0.0.1,255.0.0.0,10.0.0.254\n1000000002,b,10.0.0.2,255.0.0.0,10.0.0.254\n"
       "1000000003,c,10.0.0.1,255.0.0.0,10.0.0.254\n1000000003,d,10.0.0.1,255.0.0.0,10.0.0.254\n",
       "t.csv", 2, "", "出错行3:与第1行IP冲突\n", false},
      {"name that would end the document",
       "1000000001,a,10.0.0.1,255.0.0.0,10.0.0.254\n1000000002,</TABRIX>,10.0.0.2,255.0.0.0,10.0.0.254\n",
       "t.csv", 2, "", "出错行2:名称含有不允许的字符\n", false},
      {"two gateways in one network",
       "1000000001,a,192.168.1.10,255.255.255.0,192.168.1.1\n"
       "1000000002,b,192.168.1.20,255.255.255.0,192.168.1.254\n",
       "t.csv", 1, "",
       "生成失败！请检查IP，MASK，Gateway配置是否合理！\n"
       "第 1 行的网段 192.168.1.0/24 与第 2 行的网段 192.168.1.0/24 重叠："
       "同一网段用了两个 gateway（192.168.1.1 与 192.168.1.254），应只用一个\n",
       true},
      {"three slips at once, each with its row",
       "1000000001,a,192.168.1.10,255.255.255.0,192.168.1.1\n"
       "1000000002,b,192.168.1.12,255.255.0.255,192.168.1.1\n"
       "1000000003,c,192.168.2.10,255.255.255.0,192.168.2.1\n"
       "1000000004,d,192.168.2.11,255.255.255.0,192.168.3.1\n"
       "1000000005,e,192.168.4.10,255.255.255.0,192.168.4.1\n"
       "1000000006,f,192.168.4.11,255.255.255.1,192.168.4.1\n",
       "t.csv", 1, "",
       "生成失败！请检查IP，MASK，Gateway配置是否合理！\n"
       "第 2 行的网段 192.168.0.12–192.168.255.12 与第 1 行的网段 192.168.1.0/24、第 3 行的网段 "
       "192.168.2.0/24、第 4 行的网段 192.168.2.0/24、第 5 行的网段 192.168.4.0/24 等 5 个网段重叠："
       "第 2 行的mask 255.255.0.255 不是连续的掩码（应形如 255.255.255.0）\n"
       "第 3 行的网段 192.168.2.0/24 与第 4 行的网段 192.168.2.0/24 重叠："
       "第 4 行的gateway 192.168.3.1 不在它的网段 192.168.2.0/24 内\n"
       "第 5 行的网段 192.168.4.0/24 与第 6 行的网段 192.168.4.1–192.168.4.255 重叠："
       "第 6 行的mask 255.255.255.1 不是连续的掩码（应形如 255.255.255.0）\n",
       true},
      {"unreadable csv", "1000000001,\"a\n", "t.csv", 4, "",
       "tabrix-cli generate: cannot read the table: t.csv: line 1: quoted field has no closing quote\n", false},
      {"missing file", "", "missing.csv", 4, "",
       "tabrix-cli generate: cannot read the table: missing.csv: No such file or directory\n", false},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so no file of one case is seen by the next.
    ScratchFolder folder(ScratchFolder::Enter::kYes);
    // Written for "missing file" too, where it plays no part because the argument names another
    // file.
    WriteBytes("t.csv", c.csv);
    WriteBytes("test.xml", "old");
    const CliRun run = RunCli(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.edge;
    // Without --verbose the engine's diagnostic lines are not shown.
    EXPECT_EQ(run.out, c.out) << c.edge;
    EXPECT_EQ(run.err, c.err) << c.edge;
    // The document starts as "old", so any other content means that the run replaced it, even if
    // planning failed afterwards.
    EXPECT_EQ(ReadBytes("test.xml") != "old", c.written) << c.edge;
    // None of these cases gets as far as a plan, the empty table with status 0 included.
    EXPECT_FALSE(std::filesystem::exists("tabrix.txt")) << c.edge;
  }
}

TEST(CliGenerateTest, SuccessWritesDocumentAndPlan) {
  for (const bool nameChain : {true, false}) {
    ScratchFolder folder(ScratchFolder::Enter::kYes);
    WriteBytes("t.csv", kTwoRows);
    // The run without the option expects TRUE in the document, which pins the default to on.
    const CliRun run = RunCli(nameChain ? "t.csv" : "--namechain off t.csv");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "success！\n") << "no diagnostic line of the engine";
    EXPECT_EQ(run.err, "");
    const std::string expected =
        "\xFF\xFE" +
        testing::Utf16LeBytes(
            "<TABRIX><NETITEM><NETSTART>192.168.1.0</NETSTART><NETEND>192.168.2.0</NETEND>"
            "<NETGW>192.168.1.1</NETGW><IPID>1</IPID></NETITEM>\r\n"
            "<MANUAL><TERMCODE>1000000001</TERMCODE><IPID>1</IPID><IPADDR>192.168.1.10</IPADDR>"
            "<NAME>一号门</NAME></MANUAL>\r\n"
            "<MANUAL><TERMCODE>1000000002</TERMCODE><IPID>1</IPID><IPADDR>192.168.1.20</IPADDR>"
            "<NAME></NAME></MANUAL>\r\n"
            "<NAMECHAIN>" + std::string(nameChain ? "TRUE" : "FALSE") + "</NAMECHAIN></TABRIX>");
    EXPECT_EQ(ReadBytes("test.xml"), expected);
    const std::string plan = ReadBytes("tabrix.txt");
    // The second row has no name, so its code is what identifies it in the plan.
    EXPECT_NE(plan.find(testing::Utf16LeBytes("1000000002")), std::string::npos);
  }
}

TEST(CliGenerateTest, VerboseShowsTheEnginesDiagnosticLines) {
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  WriteBytes("t.csv", kTwoRows);
  const CliRun run = RunCli("--verbose t.csv");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("the config is wrong, should not all level is empty\r\n"), std::string::npos) << run.out;
  // The closing line is 11 bytes: seven letters, three bytes for the full-width mark in UTF-8, and
  // the newline. Without this check a shorter output would make size() - 11 wrap around and substr
  // throw.
  ASSERT_GE(run.out.size(), 11u);
  EXPECT_EQ(run.out.substr(run.out.size() - 11), "success！\n");
}

TEST(CliGenerateTest, DocumentThatCannotBeWrittenStopsBeforeTheEngine) {
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  WriteBytes("t.csv", kTwoRows);
  // A folder with a child stands where the document should go, so it can be neither opened for
  // writing nor replaced by renaming a file over it.
  std::filesystem::create_directories("test.xml/keep");
  const CliRun run = RunCli("t.csv");
  EXPECT_EQ(run.status, 3);
  // The first line is the message for the user, the second gives the full path and the system's
  // reason.
  EXPECT_EQ(run.err, "打开配置表test.xml文件失败！\ntabrix-cli generate: " +
                         (std::filesystem::current_path() / "test.xml").string() + ": Is a directory\n");
  EXPECT_FALSE(std::filesystem::exists("tabrix.txt"));
}

// A full disk, as a file-size limit of the run: the box stays as specified
// and standard error names the file and the system's reason.
TEST(CliGenerateTest, FullDiskNamesTheFileAndTheReasonAndKeepsTheOldDocument) {
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  std::string csv;
  for (int i = 0; i < 200; ++i)
    csv += std::to_string(1000000000 + i) + ",name,10.0." + std::to_string(i / 100) + "." +
           std::to_string(i % 100 + 1) + ",255.255.0.0,10.0.0.254\n";
  WriteBytes("t.csv", csv);
  WriteBytes("test.xml", "old");
  // Room for the messages, not for a document of 200 rows.
  const CliRun run = RunCli("t.csv", {{RLIMIT_FSIZE, 4096}});
  // Exceeding the limit raises SIGXFSZ, which ends a process by default; a normal exit with 3
  // shows that the failed write was reported as an error instead.
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "打开配置表test.xml文件失败！\ntabrix-cli generate: " +
                         (std::filesystem::current_path() / "test.xml").string() + ": File too large\n");
  // The old content must survive in full, which rules out writing over the file in place.
  EXPECT_EQ(ReadBytes("test.xml"), "old");
  for (const std::string& name : folder.List())
    EXPECT_EQ(name.find("~tmp"), std::string::npos) << "temporary left: " << name;
}

// The plan that cannot be written (a folder in tabrix.txt's place) fails the
// run with the engine's box, and standard error says which file and why.
TEST(CliGenerateTest, PlanThatCannotBeWrittenNamesTheFileAndTheReason) {
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  WriteBytes("t.csv", kTwoRows);
  folder.Make("tabrix.txt");
  const CliRun run = RunCli("t.csv");
  EXPECT_EQ(run.status, 1);
  // Searched for rather than compared whole, because the system's reason for tabrix.txt comes in
  // the same output.
  EXPECT_NE(run.err.find("生成失败！请检查IP，MASK，Gateway配置是否合理！"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("tabrix.txt: Is a directory"), std::string::npos) << run.err;
  EXPECT_TRUE(std::filesystem::is_directory("tabrix.txt"));
}

// Another generate holds the folder (here the test itself) for longer than
// the run waits: exit 5, nothing written.
TEST(CliGenerateTest, BusyFolderExitsWithFiveAfterWaiting) {
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  WriteBytes("t.csv", kTwoRows);
  WriteBytes("test.xml", "old");
  common::FileLock other;
  // A wait of zero makes the test stop at once if the lock cannot be had. The lock belongs to this
  // process and lasts as long as "other" does, so the child finds it taken for its whole run.
  ASSERT_EQ(other.Lock(".tabrix-generate.lock", std::chrono::milliseconds(0)), common::LockStatus::kLocked);
  const CliRun run = RunCli("t.csv");
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.err, "工作文件夹正忙：另一次生成正在进行，请稍后再试。\ntabrix-cli generate: " +
                         (std::filesystem::current_path() / ".tabrix-generate.lock").string() +
                         ": held by another process or thread\n");
  EXPECT_EQ(ReadBytes("test.xml"), "old");
  EXPECT_FALSE(std::filesystem::exists("tabrix.txt"));
}

TEST(CliGenerateTest, BadCommandLinesAreUsageErrors) {
  // One folder serves all the runs, since none of them may write; the single check after the loop
  // covers them together.
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  WriteBytes("t.csv", kTwoRows);
  // In order: no table, an option without its value, a value other than on or off, two tables, and
  // an unknown option.
  for (const char* arguments : {"", "t.csv --namechain", "t.csv --namechain maybe", "t.csv t.csv",
                                "--bogus t.csv"}) {
    const CliRun run = RunCli(arguments);
    // 64 is EX_USAGE of sysexits.h, which keeps a wrong command line apart from the statuses of a
    // run that started.
    EXPECT_EQ(run.status, 64) << arguments;
    EXPECT_NE(run.err.find("usage: tabrix-cli generate TABLE [--namechain on|off]"), std::string::npos)
        << arguments;
  }
  EXPECT_FALSE(std::filesystem::exists("test.xml"));
}

}  // namespace
}  // namespace tabrix
