// Which document the help command opens.
#include "tabrix/presenter/help_file.h"

#include <gtest/gtest.h>

#include "tests/support/scratch_folder.h"

namespace tabrix {
namespace {

namespace fs = std::filesystem;

class HelpFileTest : public ::testing::Test {
 protected:
  // Both folders are made through m_scratch, and members are initialised in the order they are
  // declared, so m_scratch must stay declared ahead of them.
  HelpFileTest() : m_work(m_scratch.Make("work")), m_program(m_scratch.Make("bin")) {}
  // Takes a full path, as the tests build them, and turns it back into one relative to the scratch
  // root for Write.
  void Touch(const fs::path& file) { m_scratch.Write(fs::relative(file, m_scratch.Root()).string(), "x"); }

  test_support::ScratchFolder m_scratch;
  fs::path m_work;
  fs::path m_program;
};

TEST_F(HelpFileTest, ChmInWorkFolderWinsOverUserGuide) {
  Touch(m_work / "help.CHM");
  Touch(m_work / "help.html");
  Touch(m_program / "help.html");
  EXPECT_EQ(FindHelpFile(m_work, m_program), m_work / "help.CHM");
}

TEST_F(HelpFileTest, UserGuideInWorkFolderThenBesideProgram) {
  // The program's copy is looked up alone first; adding one to the work folder must then displace
  // it.
  Touch(m_program / "help.html");
  EXPECT_EQ(FindHelpFile(m_work, m_program), m_program / "help.html");
  Touch(m_work / "help.html");
  EXPECT_EQ(FindHelpFile(m_work, m_program), m_work / "help.html");
}

TEST_F(HelpFileTest, NothingWhenNoHelpExists) {
  fs::create_directories(m_work / "help.CHM");  // a folder is no help file
  EXPECT_EQ(FindHelpFile(m_work, m_program), fs::path());
}

}  // namespace
}  // namespace tabrix
