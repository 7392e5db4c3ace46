// Which folder Tabrix works in.
#include "tabrix/presenter/working_folder.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/support/scratch_folder.h"

namespace tabrix {
namespace {

namespace fs = std::filesystem;

// One run of the folder choice. The writable set stands in for the disk, and its entries must
// match the exact string the probe is asked about.
struct Case {
  const char* name;
  const char* startedIn;
  std::set<std::string> writable;
  bool userFolderMade;
  const char* expected;
};

class WorkingFolderTest : public testing::TestWithParam<Case> {};

// Both callbacks are fakes, so no real folder is touched: the first answers from the writable set,
// the second records the request and reports userFolderMade. An empty result means that neither
// folder could be used.
TEST_P(WorkingFolderTest, StartFolderUnlessItIsTheProgramsOrReadOnly) {
  const Case& c = GetParam();
  std::vector<std::string> made;
  const fs::path chosen = ChooseWorkingFolder(
      c.startedIn, "/opt/Tabrix", "/home/u/Documents/Tabrix",
      [&](const fs::path& folder) { return c.writable.count(folder.string()) > 0; },
      [&](const fs::path& folder) {
        made.push_back(folder.string());
        return c.userFolderMade;
      });
  EXPECT_EQ(chosen.string(), c.expected);
  // The user's folder is made only when it is the one used.
  EXPECT_EQ(!made.empty(), chosen.string() == "/home/u/Documents/Tabrix" || std::string(c.expected).empty());
}

// The two program folder cases list that folder as writable, so only the comparison with the
// program's path can reject it, even when spelt "/opt/Tabrix/./".
INSTANTIATE_TEST_SUITE_P(
    Folders, WorkingFolderTest,
    testing::Values(
        Case{"SiteFolder", "/sites/a", {"/sites/a", "/opt/Tabrix"}, true, "/sites/a"},
        Case{"ProgramFolderEvenIfWritable", "/opt/Tabrix", {"/opt/Tabrix"}, true, "/home/u/Documents/Tabrix"},
        Case{"ProgramFolderSpeltOtherwise", "/opt/Tabrix/./", {"/opt/Tabrix/./"}, true, "/home/u/Documents/Tabrix"},
        Case{"ReadOnlyStartFolder", "/sites/b", {}, true, "/home/u/Documents/Tabrix"},
        Case{"NeitherUsable", "/sites/b", {}, false, ""}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The missing subfolder is never created, so the answer for it must be false.
TEST(FolderTakesFilesTest, AnswersByMakingAFileAndLeavesNothing) {
  test_support::ScratchFolder scratch;
  EXPECT_TRUE(FolderTakesFiles(scratch.Root()));
  EXPECT_TRUE(fs::is_empty(scratch.Root()));
  EXPECT_FALSE(FolderTakesFiles(scratch.Root() / "missing"));
}

}  // namespace
}  // namespace tabrix
