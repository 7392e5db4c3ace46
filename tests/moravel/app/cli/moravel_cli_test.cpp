// moravel-cli as a script sees it: exit status, standard output, usage errors.
// Devices here are loopback addresses where nothing listens.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "moravel/app/workflows/jobs.h"
#include "tests/moravel/device_process.h"
#include "tests/support/child_program.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_folder.h"

namespace moravel {
namespace {

using test_support::RunProgram;

// Puts the program path first, because the child's argv starts with the program itself. The list
// is taken by value, so the callers' case tables stay as they are and can still label a failure.
std::vector<std::string> Cli(std::vector<std::string> args) {
  args.insert(args.begin(), MORAVEL_CLI_PATH);
  return args;
}

// Each piece is searched for separately in the whole help text, so the order and column alignment
// of the help can change without breaking this. Command names, argument forms and captions have to
// match exactly.
TEST(MoravelCliTest, HelpListsEveryCommandWithItsButtonCaption) {
  const auto r = RunProgram(Cli({"--help"}));
  EXPECT_EQ(r.exitCode, 0);
  for (const char* line :
       {"set-number IP NUMBER", "修改设备编号", "reset IP [--yes]", "分机复位", "ring IP SECONDS",
        "呼入响铃时长(秒)", "upload-host-flash", "主机操作区(1.0.17)", "logo-90 IP PNG",
        "替换LOGO图片(110*90)", "handset-off", "设置为无手柄版本", "restart-host", "主机重启",
        "speaker-external", "通话时为外置音响", "upgrade-image", "升级T36/Q2/Q4分机(image.dd)"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  }
}

TEST(MoravelCliTest, HelpAfterAnyCommandPrintsThatCommandsUsageAndExitsZero) {
  // The list grows from Jobs(), so a newly added job is covered without an edit here. The
  // hand-written cases add --help after complete arguments, the short form -h, and a --workdir
  // folder that does not exist: help has to win before that folder is checked, although the same
  // mistake without --help is a usage error.
  std::vector<std::vector<std::string>> cases;
  for (const Job& job : Jobs()) cases.push_back({job.name, "--help"});
  cases.push_back({"batch", "--help"});
  cases.push_back({"batch", "version", "list.txt", "-h"});
  cases.push_back({"scan", "127.0.0.1/30", "--help"});
  cases.push_back({"--workdir", "/nonexistent", "restart", "--help"});
  for (const auto& args : cases) {
    const auto r = RunProgram(Cli(args));
    // The command is the first argument unless --workdir and its value come before it. For
    // {"--workdir", "/nonexistent", "restart", "--help"} it is args[2], "restart".
    const std::string& name = args[0] == "--workdir" ? args[2] : args[0];
    EXPECT_EQ(r.exitCode, 0) << name;
    EXPECT_EQ(r.out.find("usage: moravel-cli "), 0u) << name;
    // Only the first line counts, and the spaces on both sides make the name match as a whole
    // word: " upload-host " is not found in a usage line for upload-host-flash.
    EXPECT_NE(r.out.substr(0, r.out.find('\n')).find(" " + name + " "), std::string::npos)
        << name << ": " << r.out;
    EXPECT_EQ(r.err, "") << name;
  }
}

// Exit status 2 means the command line itself was refused; a job that was accepted and then failed
// exits 1. Scripts can tell the two apart without reading any text.
TEST(MoravelCliTest, UsageErrorsExitTwoAndPrintNothingOnStandardOutput) {
  test_support::ScratchFolder scratch{test_support::ScratchFolder::Enter::kYes};
  // Some cases are refused only in their context: --yes is wrong for restart but valid for reset,
  // and --reply-timeout is wrong after the command but valid before it. Both 0 and 600001 fall
  // outside the accepted range, "5s" is not a plain number, and "\xff" is not valid UTF-8. The
  // "missing" folder is never created.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate", "127.0.7.30"},
      {"version"},
      {"set-number", "127.0.7.30"},
      {"restart", "127.0.7.30", "extra"},
      {"restart", "127.0.7.30", "--yes"},
      {"version", "127.000.007.0300"},  // 16 characters: the IP box takes 15
      {"--workdir", (scratch.Root() / "missing").string(), "upload-ext", "127.0.7.30"},
      {"--workdir"},
      {"ring", "127.0.7.30", "\xff"},
      {"--reply-timeout", "0", "version", "127.0.7.30"},
      {"--reply-timeout", "600001", "version", "127.0.7.30"},
      {"--reply-timeout=5s", "version", "127.0.7.30"},
      {"--reply-timeout"},
      {"--min-rate", "-1", "version", "127.0.7.30"},
      {"--min-rate=", "version", "127.0.7.30"},
      {"version", "127.0.7.30", "--reply-timeout", "3000"},  // global: before COMMAND
  };
  for (const auto& args : cases) {
    const auto r = RunProgram(Cli(args));
    // The label is built from all arguments because the first case has none, so args[0] would read
    // past its end.
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(r.exitCode, 2) << joined;
    EXPECT_EQ(r.out, "") << joined;
    EXPECT_NE(r.err, "") << joined;
  }
}

TEST(MoravelCliTest, FailureMessagesArePrintedOnePerLineAndExitOne) {
  // The whole output is compared, so a message printed twice or a second line break fails the
  // case. An empty address gives different texts for version and upload-host. The last three cases
  // get as far as connecting, which shows that --yes is accepted before or after the address and
  // that reset then asks nothing.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"version", ""}, "请输入终端IP地址!\n"},
      {{"upload-host", ""}, "IP地址格式不正确：（四段 0–255 的十进制数，不带前导零）\n"},
      {{"version", "127.0.7.031"}, "IP地址格式不正确：127.0.7.031（四段 0–255 的十进制数，不带前导零）\n"},
      {{"restart", "127.1"}, "IP地址格式不正确：127.1（四段 0–255 的十进制数，不带前导零）\n"},
      {{"set-number", "127.0.7.31", "2010101101"}, "首位必须为1 !\n"},
      {{"ring", "127.0.7.31", "10"}, "参数超过可用范围[0~9]\n"},
      {{"logo-48", "127.0.7.31", ""}, "PNG图片格式错误,请重新选择!\n"},
      // PutFile's message ends in a line break of its own: still one line.
      {{"logo-90", "127.0.7.31", "/nonexistent/logo.png"}, "打开/nonexistent/logo.png失败\n"},
      {{"restart", "127.0.7.31"}, "连接终端失败!\n"},
      {{"reset", "--yes", "127.0.7.31"}, "连接终端失败!\n"},
      {{"reset", "127.0.7.31", "--yes"}, "连接终端失败!\n"},
  };
  for (const auto& c : cases) {
    const auto r = RunProgram(Cli(c.args));
    EXPECT_EQ(r.exitCode, 1) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
  }
}

TEST(MoravelCliTest, LinkDiagnosticsStayOffStandardOutput) {
  test_support::ScratchFolder scratch{test_support::ScratchFolder::Enter::kYes};
  // Gives upload-host a file to send, so the run fails at the connection and not for want of its
  // input.
  scratch.Write("test.xml", "<TABRIX/>");
  const auto r = RunProgram(
      Cli({"--workdir", scratch.Root().string(), "upload-host", "127.0.7.32"}));
  EXPECT_EQ(r.exitCode, 1);
  // The line is expected twice: upload-host both sends the file and reads it back, and the first
  // failure does not end the output.
  EXPECT_EQ(r.out, "连接终端失败!\n连接终端失败!\n");
  EXPECT_NE(r.err.find("connect server error"), std::string::npos);
}

TEST(MoravelCliTest, ResetQuestionIsAnsweredOnStandardInput) {
  // End of input is No: nothing is tried, nothing printed.
  auto r = RunProgram(Cli({"reset", "127.0.7.33"}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  // The question goes to standard error, which leaves standard output to the results even when
  // reset is run without --yes.
  EXPECT_NE(r.err.find("确定要复位吗?"), std::string::npos);
  r = RunProgram(Cli({"reset", "127.0.7.33"}), "n\n");
  EXPECT_EQ(r.out, "");
  // Both answers end in status 1 here, since nothing listens at the address. The output tells them
  // apart: only "y" gets as far as a failed connection.
  r = RunProgram(Cli({"reset", "127.0.7.33"}), "y\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "连接终端失败!\n");
}

TEST(MoravelCliTest, SuccessMessagesExitZeroAgainstTheDevice) {
  test_support::ScratchFolder scratch{test_support::ScratchFolder::Enter::kYes};
  test::DeviceProcess device("127.0.6.20", scratch.Root() / "device");
  ASSERT_TRUE(device.Ready()) << device.Log();
  scratch.Write("work/test.xml", "<TABRIX/>");
  // The working folder differs from the current directory on purpose, so the checks after the loop
  // can tell which of the two a run wrote to.
  const std::string work = (scratch.Root() / "work").string();
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"version", "127.0.6.20"}, "devsim 1.0\n"},
      {{"set-number", "127.0.6.20", "1010101102"}, "设置成功!\n"},
      {{"reset", "127.0.6.20", "--yes"}, "系统复位成功!\n"},
      {{"ring", "127.0.6.20", ""}, "设置成功\n"},
      {{"handset-off", "127.0.6.20"}, "发送成功!\n"},
      {{"--workdir", work, "upload-host-flash", "127.0.6.20"}, "发送成功!\n下载成功!\n"},
      {{"--workdir", work, "upload-ext", "127.0.6.20"},
       "更新成功，请稍候！ 设备会在1分钟内完成处理，自动重启!\n"},
  };
  for (const auto& c : cases) {
    const auto r = RunProgram(Cli(c.args));
    EXPECT_EQ(r.exitCode, 0) << c.args[0] << " " << c.args[1] << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args[1];
  }
  // DevType.ini is expected in the current directory, used by the runs without --workdir, and the
  // read-back in the folder that --workdir named.
  EXPECT_EQ(scratch.Read("DevType.ini"), "type:microphone");
  EXPECT_EQ(scratch.Read("work/test_from_dev.xml"), "<TABRIX/>");
}

// `cd site && moravel-cli upload-host IP`: the site's files, not the
// program folder's or the root's, go out, and the read-back lands there.
TEST(MoravelCliTest, WithoutWorkdirTheCurrentDirectoryIsTheWorkingFolder) {
  // Entering the scratch folder matters here: the child inherits it as its current directory, and
  // no --workdir is passed.
  test_support::ScratchFolder scratch{test_support::ScratchFolder::Enter::kYes};
  test::DeviceProcess device("127.0.6.22", scratch.Root() / "device");
  ASSERT_TRUE(device.Ready()) << device.Log();
  scratch.Write("test.xml", "<TABRIX>site</TABRIX>");
  scratch.Write("update.rar", "package");
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"upload-host", "127.0.6.22"}, "发送成功!\n下载成功!\n更新成功，请手动重启设备!\n"},
      {{"upload-ext", "127.0.6.22"}, "更新成功，请稍候！ 设备会在1分钟内完成处理，自动重启!\n"},
      {{"upgrade-ext", "127.0.6.22"}, "软件升级已启动，请等待终端完成升级!\n"},
  };
  for (const auto& c : cases) {
    const auto r = RunProgram(Cli(c.args));
    EXPECT_EQ(r.exitCode, 0) << c.args[0] << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0];
  }
  // The "site" text is followed both ways: the device's own copy shows what was sent, and the
  // read-back shows what was returned to the current directory.
  EXPECT_EQ(scratch.Read("test_from_dev.xml"), "<TABRIX>site</TABRIX>");
  EXPECT_EQ(scratch.Read("device/UserDev/test.xml"), "<TABRIX>site</TABRIX>");
}

// A job that ends without any message has to exit 1, so a script never takes silence for success.
TEST(MoravelCliTest, NoMessageIsNoSuccess) {
  test_support::ScratchFolder scratch{test_support::ScratchFolder::Enter::kYes};
  test::DeviceProcess device("127.0.6.21", scratch.Root() / "device", {"--speaker-reply", "0"});
  ASSERT_TRUE(device.Ready()) << device.Log();
  const auto r = RunProgram(Cli({"speaker-builtin", "127.0.6.21"}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
}

// A device that answers after the reply wait is slow, not absent or lacking
// the command: single jobs and batch say "回复超时", scan lists it as slow;
// --reply-timeout (a global option, like --workdir) lets it answer.
TEST(MoravelCliTest, ReplyTimeoutLetsASlowDeviceAnswer) {
  test_support::ScratchFolder scratch{test_support::ScratchFolder::Enter::kYes};
  const std::string ip = test_support::LoopbackAddress();
  // The delay is longer than the default reply wait and well inside the 5000 given below, so the
  // same device times out or answers depending on the option alone.
  test::DeviceProcess device(ip, scratch.Root() / "device", {"--reply-delay", "1200"});
  ASSERT_TRUE(device.Ready()) << device.Log();
  scratch.Write("list.txt", ip + "\n");
  const std::string list = (scratch.Root() / "list.txt").string();
  // Commands appear with and without the option, so each case carries its own exit status. Both
  // spellings, "--reply-timeout 5000" and "--reply-timeout=5000", are used, and --min-rate 0 is
  // accepted where -1 is a usage error. Fields are separated by tabs: address and answer for scan;
  // row, address, outcome and message for batch.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string out;
  } cases[] = {
      {{"version", ip}, 1, "回复超时\n"},
      {{"--reply-timeout", "5000", "version", ip}, 0, "devsim 1.0\n"},
      {{"--reply-timeout=5000", "--min-rate", "0", "ring", ip, "3"}, 0, "设置成功\n"},
      {{"scan", ip}, 1, ip + "\t回复超时\n"},
      {{"--reply-timeout", "5000", "scan", ip}, 0, ip + "\tdevsim 1.0\n"},
      {{"batch", "version", list}, 1, "1\t" + ip + "\tfailed\t回复超时\n"},
      {{"--reply-timeout", "5000", "batch", "version", list}, 0, "1\t" + ip + "\tok\tdevsim 1.0\n"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    const auto r = RunProgram(Cli(c.args));
    EXPECT_EQ(r.exitCode, c.exitCode) << joined << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << joined;
  }
}

// Ctrl+C during a transfer says what the device was left with, instead of
// ending the program without a word.
TEST(MoravelCliTest, InterruptCancelsTheTransferAndSaysWhatTheDeviceHolds) {
  test_support::ScratchFolder scratch{test_support::ScratchFolder::Enter::kYes};
  // In "taken" the device logs its restart once it holds the package, while its late reply keeps
  // the program waiting, so the interrupt finds a complete file. In "cut off" the file has 2^31 =
  // 2147483648 bytes, and the interrupt comes while it is still being sent.
  const struct {
    const char* name;
    std::vector<std::string> deviceOptions;
    uint64_t size;
    std::string waitFor;
    std::string out;
  } cases[] = {
      {"taken", {"--upgrade-restart", "30", "--reply-delay", "2500"}, 300000,
       "restarting after the upgrade", "已取消：设备已收到完整文件\n"},
      // Sent from disk as it goes, so large that the interrupt always comes
      // first (a sparse file: it takes no room).
      {"cut off", {"--never-answer"}, uint64_t{1} << 31, "never answered", "已取消：未发送完\n"},
  };
  for (const auto& c : cases) {
    const std::string address = test_support::LoopbackAddress();
    test::DeviceProcess device(address, scratch.Root() / c.name, c.deviceOptions);
    ASSERT_TRUE(device.Ready()) << device.Log();
    // Writing an empty file first creates it, or drops the previous case's content; resizing then
    // extends it to the wanted length with zeros.
    scratch.Write("update.rar", "");
    std::filesystem::resize_file(scratch.Path("update.rar"), c.size);
    test_support::ChildOptions options;
    options.argv = Cli({"upgrade-ext", address});
    options.outputPath = scratch.Path("out");
    options.errorPath = scratch.Path("err");
    // Started as a child that runs alongside the test, because the signal has to reach it in the
    // middle of the transfer.
    test_support::ChildProgram cli(std::move(options));
    // The device's log decides when to interrupt. A signal sent right after the start could arrive
    // before the transfer has begun, and a fixed sleep would depend on the machine's speed.
    ASSERT_TRUE(device.WaitForLog(c.waitFor)) << c.name << "\n" << device.Log();
    cli.Signal(SIGINT);
    // Waiting comes before reading "out", since the message is complete only once the program has
    // ended.
    EXPECT_EQ(cli.Wait().exitCode, 1) << c.name;
    EXPECT_EQ(scratch.Read("out"), c.out) << c.name;
  }
}

}  // namespace
}  // namespace moravel
