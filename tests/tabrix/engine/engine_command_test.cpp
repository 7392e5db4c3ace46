// tabrix-cli engine end to end: the built program in a scratch folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/tabrix/engine/engine_test_support.h"

namespace tabrix {
namespace {

using testing::DocumentBytes;
using testing::DumpAsUtf8;
using testing::FileExists;
using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

struct CommandResult {
  int status = -1;
  std::string out;
};

CommandResult RunCli(const std::string& arguments) {
  CommandResult r;
  const std::string command = std::string("'") + TABRIX_CLI_PATH + "' " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  const int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

TEST(EngineCommandTest, SuccessWritesDumpAndExitsZero) {
  ScratchFolder folder;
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
  EXPECT_NE(r.out.find("Seg start c0a80100 size 256 mask ffffff00 1\n"), std::string::npos);
}

TEST(EngineCommandTest, FaultyDocumentExitsOneWithGbkLineAndKeepsOldDump) {
  ScratchFolder folder;
  WriteFile("tabrix.txt", "old");
  WriteFile("test.xml", DocumentBytes("<TABRIX><MANUAL><TERMCODE>1</TERMCODE><IPID>0</IPID>"
                                      "<IPADDR>192.168.0.9</IPADDR></MANUAL></TABRIX>"));
  const CommandResult r = RunCli("engine");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile("tabrix.txt"), "old");
  const std::string gbk = "\xB7\xBF\xBA\xC5\xD6\xB8\xB6\xA8\xB3\xF6\xB4\xED\r\n";  // 房号指定出错
  EXPECT_NE(r.out.find(gbk), std::string::npos);
}

TEST(EngineCommandTest, MissingDocumentExitsOneWithoutDump) {
  ScratchFolder folder;
  const CommandResult r = RunCli("engine");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(FileExists("tabrix.txt"));
  EXPECT_EQ(r.out, "");
}

TEST(EngineCommandTest, ExtraArgumentIsAUsageError) {
  ScratchFolder folder;
  EXPECT_EQ(RunCli("engine extra").status, 64);
}

}  // namespace
}  // namespace tabrix
