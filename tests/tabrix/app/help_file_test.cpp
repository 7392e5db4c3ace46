/*
 * Lays out a work folder and a program folder on disk, puts help files into them and checks which
 * one FindHelpFile picks. The order expected is help.CHM in the work folder, then help.html there,
 * then help.html beside the program.
 */
#include "tabrix/app/help_file.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tabrix {
namespace {

namespace fs = std::filesystem;

class HelpFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::temp_directory_path() /
             ("tabrix_help_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted run left under the same test name; a stale help file would change
    // the result.
    fs::remove_all(m_root);
    m_work = m_root / "work";
    m_program = m_root / "bin";
    fs::create_directories(m_work);
    fs::create_directories(m_program);
  }
  void TearDown() override { fs::remove_all(m_root); }
  static void Touch(const fs::path& file) { std::ofstream(file) << "x"; }

  fs::path m_root;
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
  Touch(m_program / "help.html");
  EXPECT_EQ(FindHelpFile(m_work, m_program), m_program / "help.html");
  // Added after the first lookup, so the second call must look at the disk again and now prefer
  // the work folder.
  Touch(m_work / "help.html");
  EXPECT_EQ(FindHelpFile(m_work, m_program), m_work / "help.html");
}

TEST_F(HelpFileTest, NothingWhenNoHelpExists) {
  fs::create_directories(m_work / "help.CHM");  // a folder is no help file
  EXPECT_EQ(FindHelpFile(m_work, m_program), fs::path());
}

}  // namespace
}  // namespace tabrix
