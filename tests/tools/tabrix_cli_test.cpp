// tabrix-cli's command line: every command's exit codes for a wrong command
// line, help, and its own failures, over the built program.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/child_program.h"
#include "tests/support/scratch_folder.h"

namespace {

using test_support::ScratchFolder;

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the program inside the scratch folder, so relative names in the arguments are looked up
// there. Its two streams go to files in that same folder, which is why cli.out and cli.err turn up
// in folder listings.
CliRun RunCli(const ScratchFolder& folder, const std::string& arguments) {
  test_support::ChildOptions options;
  options.argv = test_support::Words(arguments);
  // The arguments hold no program name, so the path goes in front as argv[0]; an empty string then
  // gives a run without arguments.
  options.argv.insert(options.argv.begin(), TABRIX_CLI_PATH);
  options.folder = folder.Root();
  options.outputPath = folder.Path("cli.out");
  options.errorPath = folder.Path("cli.err");
  // A run that blocks (on a FIFO, say) is ended, and fails the test.
  options.timeout = std::chrono::seconds(20);
  const test_support::ChildRun run = test_support::RunChild(std::move(options));
  // The files are read after RunChild has returned, when the child has finished writing them.
  return {run.exitCode, folder.Read("cli.out"), folder.Read("cli.err")};
}

// Tells which stream must carry the text and whether it is usage or a message about a failure; the
// usage cases also require the other stream to be empty.
enum class Output { kUsageOnStdout, kUsageOnStderr, kMessageOnStderr };

TEST(TabrixCliTest, ExitCodesOfEveryCommand) {
  struct Case {
    const char* arguments;
    // 64 marks a wrong command line, the value sysexits.h names EX_USAGE. A failure in the work
    // itself gives 1 for engine and 4 for the table commands.
    int status;
    Output output;
    const char* usage;  // the usage line expected, when output shows usage
  };
  // Without a known command the usage covers several commands, so the cases look for different
  // lines of it. A request for help wins over missing arguments and over a table that does not
  // exist.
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
    // A new folder for each case keeps missing.csv and test.xml truly absent and lets the listing
    // below be exact.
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
        // A failure in the work must not be answered with usage text, since the command line
        // itself was right. usage is null in these cases and is not read here.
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

// UTF-16LE with a byte-order mark, as Tabrix writes test.xml.
std::string Utf16Document(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  // An ASCII character becomes its own byte followed by a zero high byte, so < is written as 3C
  // 00. This holds for characters below 0x80.
  for (char c : ascii) {
    bytes.push_back(c);
    bytes.push_back('\0');
  }
  return bytes;
}

// The document is a valid one, so a refusal in the next test comes from the output path and not
// from the input.
const std::string kValidDocument = Utf16Document("<TABRIX><CLIENT><RE>2</RE></CLIENT></TABRIX>");

// The paths reach an input directly, through a symbolic link, and by way of another folder, so
// comparing the names as typed would not catch them all.
TEST(TabrixCliTest, PlanRefusesToDrawOverItsInputs) {
  struct Case {
    const char* arguments;
    const char* named;  // the input named in the message
  } cases[] = {
      {"plan --svg test.xml", "./test.xml"},
      {"plan --html tabrix.txt", "./tabrix.txt"},
      {"plan --svg ok.svg --html link.html", "./tabrix.txt"},  // a link to tabrix.txt
      {"plan --svg ./sub/../test.xml", "./test.xml"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    folder.Write("test.xml", kValidDocument);
    folder.Write("tabrix.txt", "good plan");
    // The folder must exist, because POSIX resolves sub/.. through the real directory.
    folder.Make("sub");
    // A relative target is resolved from the link's own folder, so this points at the scratch
    // folder's tabrix.txt.
    std::filesystem::create_symlink("tabrix.txt", folder.Path("link.html"));
    const CliRun run = RunCli(folder, c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << c.arguments << "\n" << run.err;
    EXPECT_EQ(folder.Read("test.xml"), kValidDocument) << c.arguments;
    EXPECT_EQ(folder.Read("tabrix.txt"), "good plan") << c.arguments;
    // In the third case ok.svg is a fair target, yet it must not appear: both outputs have to be
    // checked before either is written.
    EXPECT_FALSE(folder.Exists("ok.svg")) << c.arguments;
  }
}

TEST(TabrixCliTest, DocumentWithNothingToPlanFailsAndKeepsTheDump) {
  for (const char* command : {"engine", "plan"}) {
    ScratchFolder folder;
    // An empty document has no TABRIX element, the name the message must mention. The dump from an
    // earlier run has to outlive the failure.
    folder.Write("test.xml", "");
    folder.Write("tabrix.txt", "good plan");
    const CliRun run = RunCli(folder, command);
    EXPECT_EQ(run.status, 1) << command;
    EXPECT_EQ(folder.Read("tabrix.txt"), "good plan") << command;
    EXPECT_NE(run.err.find("TABRIX"), std::string::npos) << command << "\n" << run.err;
  }
}

TEST(TabrixCliTest, FifoAsDocumentOrTableIsNotAFile) {
  struct Case {
    const char* arguments;
    const char* fifo;
    int status;
  } cases[] = {
      {"engine", "test.xml", 1},
      {"plan", "test.xml", 1},
      {"generate t.csv", "t.csv", 4},
      {"export t.csv out.xlsx", "t.csv", 4},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    // Opening a FIFO to read blocks until a writer comes, and none does here, so a program that
    // simply opened it would run into the timeout. Mode 0600 lets the owner read it, so
    // permissions are not the reason for the refusal.
    ASSERT_EQ(mkfifo(folder.Path(c.fifo).c_str(), 0600), 0);
    const CliRun run = RunCli(folder, c.arguments);
    // The codes are the same as for a missing document or table: 1 and 4.
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_NE(run.err.find("not a file"), std::string::npos) << c.arguments << "\n" << run.err;
  }
}

// Formatted numbers in an .xls are read through the converter or shown as
// General; either way the user is told, whether the command then succeeds
// or not.
TEST(TabrixCliTest, TableCommandsSayHowAnXlsWasRead) {
  for (const char* command : {"generate", "export"}) {
    ScratchFolder folder;
    // The fixture is copied under a plain name because the message quotes the workbook's name.
    std::filesystem::copy_file(std::string(XLS_FIXTURE_DIR) + "/biff8_formatted.xls", folder.Path("book.xls"));
    // export needs an output name and generate takes none; the first letter tells the two apart.
    const std::string arguments = std::string(command) + " book.xls" + (command[0] == 'e' ? " out.xlsx" : "");
    const CliRun run = RunCli(folder, arguments);
    // The text matched stops at the comma, before the part that depends on how the workbook was
    // read.
    EXPECT_NE(run.err.find(std::string("tabrix-cli ") + command + ": 工作簿“book.xls”的数字带有格式，"), std::string::npos)
        << arguments << "\n" << run.err;
  }
}

}  // namespace
