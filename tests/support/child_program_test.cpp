#include "tests/support/child_program.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace test_support {
namespace {

using namespace std::chrono_literals;

// More than a pipe holds: a helper that wrote all input before reading any
// output, or the other way round, would hang here.
TEST(ChildProgram, LargeInputAndOutputPassWithoutDeadlock) {
  std::string input;
  for (int i = 0; input.size() < (1u << 20); ++i) input += std::to_string(i) + "\n";
  const ChildRun run = RunProgram({"/bin/cat"}, input);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(run.timedOut);
  EXPECT_TRUE(run.out == input) << run.out.size() << " of " << input.size() << " bytes";
}

// A child that ends without reading its input must not end the test.
TEST(ChildProgram, ChildThatIgnoresItsInputEndsNormally) {
  const ChildRun run = RunProgram({"/bin/true"}, std::string(1u << 20, 'x'));
  EXPECT_EQ(run.exitCode, 0);
}

TEST(ChildProgram, ExitStatusSignalAndTimeOutAreToldApart) {
  const ChildRun exited = RunProgram({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(exited.exitCode, 3);
  EXPECT_EQ(exited.signal, 0);
  EXPECT_EQ(exited.out, "out\n");
  EXPECT_EQ(exited.err, "err\n");

  ChildOptions killed;
  killed.body = [] { return ::raise(SIGTERM) == 0 ? 0 : 1; };
  const ChildRun signalled = RunChild(std::move(killed));
  EXPECT_EQ(signalled.exitCode, -1);
  EXPECT_EQ(signalled.signal, SIGTERM);

  ChildOptions slow;
  slow.argv = {"/bin/sleep", "30"};
  slow.timeout = 200ms;
  const auto start = std::chrono::steady_clock::now();
  const ChildRun late = RunChild(std::move(slow));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_TRUE(late.timedOut);
  EXPECT_EQ(late.signal, SIGKILL);

  const ChildRun missing = RunProgram({"/nonexistent/program"});
  EXPECT_EQ(missing.exitCode, 127);
}

// The child gets its folder, its files, its environment and its limits; the
// test's own stay as they were.
TEST(ChildProgram, FolderFilesEnvironmentAndLimitsAreTheChildsOwn) {
  ScratchFolder scratch;
  ChildOptions options;
  options.argv = {"/bin/sh", "-c", "pwd -P; echo \"$CHILD_PROGRAM_TEST\"; ulimit -n; echo err >&2"};
  options.folder = scratch.Make("work");
  options.environment = {"CHILD_PROGRAM_TEST=set"};
  options.outputPath = scratch.Path("out.txt");
  options.errorPath = scratch.Path("out.txt");
  options.limits = {{RLIMIT_NOFILE, 40}};
  const ChildRun run = RunChild(std::move(options));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(scratch.Read("out.txt"),
            std::filesystem::canonical(scratch.Path("work")).string() + "\nset\n40\nerr\n");
  EXPECT_EQ(std::getenv("CHILD_PROGRAM_TEST"), nullptr);
}

// A child left running is stopped with the object, by its own id only.
TEST(ChildProgram, RunningChildIsStoppedWithTheObject) {
  pid_t pid = 0;
  {
    ChildOptions options;
    options.argv = {"/bin/sleep", "30"};
    ChildProgram child(std::move(options));
    ASSERT_TRUE(child.Started());
    EXPECT_TRUE(child.Running());
    pid = child.Pid();
  }
  EXPECT_NE(::kill(pid, 0), 0) << "still there";
}

TEST(ChildProgram, WordsSplitAtSpaces) {
  EXPECT_EQ(Words(""), std::vector<std::string>{});
  EXPECT_EQ(Words("plan  --svg x.svg "), (std::vector<std::string>{"plan", "--svg", "x.svg"}));
}

}  // namespace
}  // namespace test_support
