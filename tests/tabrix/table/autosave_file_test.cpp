#include "tabrix/table/autosave_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "common/platform/file_open.h"
#include "tabrix/table/table_history.h"

namespace tabrix {
namespace {

class AutosaveFileTest : public ::testing::Test {
 protected:
  AutosaveFileTest()
      : m_folder(std::filesystem::temp_directory_path() /
                 ("tabrix_autosave_test_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
  }
  ~AutosaveFileTest() override { std::filesystem::remove_all(m_folder); }
  std::filesystem::path m_folder;
};

TEST_F(AutosaveFileTest, RoundTripKeepsEveryCellAndTheSourcePath) {
  DeviceTable table;
  for (int r = 0; r < 3; ++r) InsertPlaceholderRow(table);
  table.SetCellText(0, kColumnName, u"tab\there, line\r\nback\\slash");
  table.SetCellText(1, kColumnIp, u"");
  table.SetCellText(2, kColumnGateway, u" 楼栋 ");
  const auto file = AutosavePath(m_folder, u"/home/x/楼.xlsx", 42, 1);
  EXPECT_EQ(common::Utf8FromPath(file.filename()), ".~楼.xlsx.42-1.tabrix-autosave");
  std::string error;
  ASSERT_TRUE(WriteAutosave(file, table, u"/home/x/楼.xlsx", error)) << error;

  DeviceTable read;
  std::u16string source;
  ASSERT_TRUE(ReadAutosave(file, read, source, error)) << error;
  EXPECT_EQ(source, u"/home/x/楼.xlsx");
  table.SetColumnWidth(0, read.ColumnWidth(0));
  EXPECT_TRUE(SameTable(read, table));
}

TEST_F(AutosaveFileTest, BrokenFilesAreRefusedAndLeaveTheTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"not ours\n", "not an autosave"},
      {"TABRIX-AUTOSAVE 1\n\nonly\tthree\tcells\n", "line 3: not five cells"},
      {"TABRIX-AUTOSAVE 1\n\na\tb\tc\td\te\tf\n", "line 3: not five cells"},
      {"TABRIX-AUTOSAVE 1\n\na\\x\tb\tc\td\te\n", "line 3: broken escape"},
  };
  for (const auto& [content, reason] : cases) {
    const auto file = m_folder / "broken";
    { std::ofstream(file, std::ios::binary) << content; }
    DeviceTable table;
    InsertPlaceholderRow(table);
    std::u16string source = u"kept";
    std::string error;
    EXPECT_FALSE(ReadAutosave(file, table, source, error)) << content;
    EXPECT_NE(error.find(reason), std::string::npos) << error;
    EXPECT_EQ(table.RowCount(), 1);
    EXPECT_EQ(source, u"kept");
  }
}

TEST_F(AutosaveFileTest, OnlyAutosavesOfEndedProcessesAreOrphaned) {
  DeviceTable table;
  std::string error;
  // A pid far above any the kernel hands out stands for an ended writer.
  const auto orphan = AutosavePath(m_folder, u"a.xlsx", 99'999'999, 1);
  const auto live = AutosavePath(m_folder, u"a.xlsx", ::getpid(), 1);
  ASSERT_TRUE(WriteAutosave(orphan, table, u"a.xlsx", error));
  ASSERT_TRUE(WriteAutosave(live, table, u"a.xlsx", error));
  { std::ofstream(m_folder / ".~x.abc-1.tabrix-autosave") << "x"; }
  { std::ofstream(m_folder / "a.xlsx") << "x"; }
  EXPECT_EQ(FindOrphanedAutosaves(m_folder), std::vector<std::filesystem::path>{orphan});
  EXPECT_NE(AutosavePath(m_folder, u"a.xlsx", 7, 1), AutosavePath(m_folder, u"a.xlsx", 7, 2));
}

}  // namespace
}  // namespace tabrix
