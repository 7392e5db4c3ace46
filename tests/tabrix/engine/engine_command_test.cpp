// tabrix-cli engine end to end: the built program in a scratch folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_program.h"
#include "tests/tabrix/engine/engine_test_support.h"

namespace tabrix {
namespace {

using testing::DocumentBytes;
using testing::DumpAsUtf8;
using testing::FileExists;
using testing::ReadFile;
using test_support::ScratchFolder;
using testing::WriteFile;

struct CommandResult {
  int status = -1;
  std::string out;
};

// The program path goes in front as argv[0]. The caller must hold an entered ScratchFolder,
// because the program reads test.xml and writes tabrix.txt by relative name.
CommandResult RunCli(const std::string& arguments) {
  std::vector<std::string> argv = test_support::Words(arguments);
  argv.insert(argv.begin(), TABRIX_CLI_PATH);
  const test_support::ChildRun run = test_support::RunProgram(argv);
  return {run.exitCode, run.out};
}

TEST(EngineCommandTest, SuccessWritesDumpAndExitsZero) {
  ScratchFolder folder{ScratchFolder::Enter::kYes};
  WriteFile("test.xml",
            DocumentBytes("<TABRIX><NETITEM><NETSTART>192.168.1.0</NETSTART><NETEND>192.168.2.0"
                          "</NETEND><IPID>1</IPID></NETITEM><CLIENT><RE>1</RE></CLIENT></TABRIX>"));
  const CommandResult r = RunCli("engine");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(DumpAsUtf8(ReadFile("tabrix.txt")),
            "total 1 lan area 1 term\r\n"
            "\tseg 1 lan area 1 term mask\r\n"
            "\tgateway 192.168.1.1 mask 255.255.255.0\r\n"
            "001分机ip 192.168.1.2 code 1010101001\r\n");
  // The segment start is printed in hex: c0, a8, 01, 00 is 192.168.1.0.
  EXPECT_NE(r.out.find("Seg start c0a80100 size 256 mask ffffff00 1\n"), std::string::npos);
}

// The manual row names IPID 0, which fails the run before the dump is replaced. The message is
// compared as raw GBK bytes, without conversion.
TEST(EngineCommandTest, FaultyDocumentExitsOneWithGbkLineAndKeepsOldDump) {
  ScratchFolder folder{ScratchFolder::Enter::kYes};
  WriteFile("tabrix.txt", "old");
  WriteFile("test.xml", DocumentBytes("<TABRIX><MANUAL><TERMCODE>1</TERMCODE><IPID>0</IPID>"
                                      "<IPADDR>192.168.0.9</IPADDR></MANUAL></TABRIX>"));
  const CommandResult r = RunCli("engine");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile("tabrix.txt"), "old");
  const std::string gbk = "\xB7\xBF\xBA\xC5\xD6\xB8\xB6\xA8\xB3\xF6\xB4\xED\r\n";  // 房号指定出错
  EXPECT_NE(r.out.find(gbk), std::string::npos);
}

// The exit status is the only sign of this failure, since nothing is printed.
TEST(EngineCommandTest, MissingDocumentExitsOneWithoutDump) {
  ScratchFolder folder{ScratchFolder::Enter::kYes};
  const CommandResult r = RunCli("engine");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(FileExists("tabrix.txt"));
  EXPECT_EQ(r.out, "");
}

// The folder holds no document, so a run that ignored the extra word would exit 1; 64 shows that
// the arguments were refused first.
TEST(EngineCommandTest, ExtraArgumentIsAUsageError) {
  ScratchFolder folder{ScratchFolder::Enter::kYes};
  EXPECT_EQ(RunCli("engine extra").status, 64);
}

}  // namespace
}  // namespace tabrix
