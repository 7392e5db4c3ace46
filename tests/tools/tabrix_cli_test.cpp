// tabrix-cli's command line: every command's exit codes for a wrong command
// line, help, and its own failures, over the built program.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/scratch_folder.h"

namespace {

using test_support::ScratchFolder;

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

CliRun RunCli(const ScratchFolder& folder, const std::string& arguments) {
  const std::string command = "cd '" + folder.Root().string() + "' && '" TABRIX_CLI_PATH "' " + arguments +
                              " >cli.out 2>cli.err";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, folder.Read("cli.out"), folder.Read("cli.err")};
}

enum class Output { kUsageOnStdout, kUsageOnStderr, kMessageOnStderr };

TEST(TabrixCliTest, ExitCodesOfEveryCommand) {
  struct Case {
    const char* arguments;
    int status;
    Output output;
    const char* usage;  // the usage line expected, when output shows usage
  };
  const Case cases[] = {
      {"", 64, Output::kUsageOnStderr, "usage: tabrix-cli generate TABLE"},
      {"bogus", 64, Output::kUsageOnStderr, "usage: tabrix-cli export TABLE OUT"},
      {"--help", 0, Output::kUsageOnStdout, "usage: tabrix-cli engine"},
      {"-h", 0, Output::kUsageOnStdout, "usage: tabrix-cli export TABLE OUT"},
      {"engine extra", 64, Output::kUsageOnStderr, "usage: tabrix-cli engine"},
      {"engine --help", 0, Output::kUsageOnStdout, "usage: tabrix-cli engine"},
      {"engine", 1, Output::kMessageOnStderr, nullptr},  // no ./test.xml
      {"generate", 64, Output::kUsageOnStderr, "usage: tabrix-cli generate TABLE"},
      {"generate a.csv b.csv", 64, Output::kUsageOnStderr, "usage: tabrix-cli generate TABLE"},
      {"generate --help", 0, Output::kUsageOnStdout, "usage: tabrix-cli generate TABLE"},
      {"generate missing.csv --help", 0, Output::kUsageOnStdout, "usage: tabrix-cli generate TABLE"},
      {"generate missing.csv", 4, Output::kMessageOnStderr, nullptr},
      {"export", 64, Output::kUsageOnStderr, "usage: tabrix-cli export TABLE OUT"},
      {"export x", 64, Output::kUsageOnStderr, "usage: tabrix-cli export TABLE OUT"},
      {"export a b c", 64, Output::kUsageOnStderr, "usage: tabrix-cli export TABLE OUT"},
      {"export x --help", 0, Output::kUsageOnStdout, "usage: tabrix-cli export TABLE OUT"},
      {"export missing.csv out.xlsx", 4, Output::kMessageOnStderr, nullptr},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    const CliRun run = RunCli(folder, c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    switch (c.output) {
      case Output::kUsageOnStdout:
        EXPECT_NE(run.out.find(c.usage), std::string::npos) << c.arguments << "\n" << run.out;
        EXPECT_EQ(run.err, "") << c.arguments;
        break;
      case Output::kUsageOnStderr:
        EXPECT_NE(run.err.find(c.usage), std::string::npos) << c.arguments << "\n" << run.err;
        EXPECT_EQ(run.out, "") << c.arguments;
        break;
      case Output::kMessageOnStderr:
        EXPECT_EQ(run.err.find("usage:"), std::string::npos) << c.arguments << "\n" << run.err;
        EXPECT_NE(run.err, "") << c.arguments;
        break;
    }
    // Nothing is left behind by a refused command line.
    if (c.status == 64 || c.status == 0) {
      EXPECT_EQ(folder.List(), (std::vector<std::string>{"cli.err", "cli.out"})) << c.arguments;
    }
  }
}

// A command's help names only that command.
TEST(TabrixCliTest, HelpAfterACommandShowsThatCommandOnly) {
  ScratchFolder folder;
  const CliRun run = RunCli(folder, "export --help");
  EXPECT_EQ(run.out.find("tabrix-cli generate"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("tabrix-cli engine"), std::string::npos) << run.out;
}

}  // namespace
