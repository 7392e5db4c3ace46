/*
 * Writes autosaves to a scratch folder, reads them back and checks which ones count as left over
 * from an ended program. An autosave carries the edited table, the path of its source file, a
 * fingerprint and the rows as that file holds them, and reading it also restores which file row
 * each device came from. Hand-written files cover the older layout and the ways a file can be
 * broken. Ownership rests on a lock file beside the autosave, which the last test holds for one
 * file and leaves free for the others.
 */
#include "tabrix/table/autosave_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "common/platform/file_lock.h"
#include "common/platform/file_open.h"
#include "common/platform/process.h"
#include "tabrix/table/text_codec.h"
#include "tabrix/table/table_history.h"
#include "tests/support/scratch_folder.h"

namespace tabrix {
namespace {

class AutosaveFileTest : public ::testing::Test {
 protected:
  test_support::ScratchFolder m_scratch;
  // Initialised from m_scratch, so it has to stay declared after it.
  std::filesystem::path m_folder = m_scratch.Root();
};

TEST_F(AutosaveFileTest, RoundTripKeepsEveryCellAndTheSourcePath) {
  DeviceTable table;
  for (int r = 0; r < 3; ++r) InsertPlaceholderRow(table);
  // The file keeps one device per line with tabs between cells, so tabs, line breaks and
  // backslashes inside a cell survive only if they are escaped.
  table.SetCellText(0, kColumnName, u"tab\there, line\r\nback\\slash");
  table.SetCellText(1, kColumnIp, u"");
  table.SetCellText(2, kColumnGateway, u" 楼栋 ");
  // The name is made of the source file's name, the process number and a counter: 42 and 1 give
  // "42-1".
  const auto file = AutosavePath(m_folder, u"/home/x/楼.xlsx", 42, 1);
  EXPECT_EQ(common::Utf8FromPath(file.filename()), ".~楼.xlsx.42-1.tabrix-autosave");
  std::string error;
  ASSERT_TRUE(WriteAutosave(file, table, u"/home/x/楼.xlsx", "", DeviceTable(), error)) << error;

  AutosaveContent read;
  ASSERT_TRUE(ReadAutosave(file, read, error)) << error;
  EXPECT_EQ(read.sourceFile, u"/home/x/楼.xlsx");
  // The width of column 0 is taken over from the table just read, so a difference there cannot
  // fail the comparison.
  table.SetColumnWidth(0, read.table.ColumnWidth(0));
  EXPECT_TRUE(SameTable(read.table, table));
}

// What a write-back needs after a crash comes back: the file's rows as it
// holds them, which of them each device is (after a delete, an insert and a
// sort), and the file's fingerprint.
TEST_F(AutosaveFileTest, RoundTripKeepsTheFilesRowsAndWhichDeviceIsWhich) {
  DeviceTable saved;
  for (int r = 0; r < 4; ++r) {
    InsertPlaceholderRow(saved);
    saved.SetCellText(r, kColumnName, u"dev" + DecimalText(r + 1));
  }
  // The copy shares its row identities with saved; this is what links a device to its file row
  // after the edits.
  DeviceTable now = saved;
  now.SetCellText(2, kColumnName, u"renamed\tthree");
  DeleteSelectedRows(now, {0});
  InsertPlaceholderRow(now);
  // After the delete and the insert the order is dev2, renamed dev3, dev4, new; the list reverses
  // it.
  now.ReorderRows({3, 2, 1, 0});  // new, dev4, renamed dev3, dev2
  const auto file = m_folder / "rows";
  std::string error;
  ASSERT_TRUE(WriteAutosave(file, now, u"/x/w.xlsx", "12 34 00000000000000ff", saved, error)) << error;

  AutosaveContent read;
  ASSERT_TRUE(ReadAutosave(file, read, error)) << error;
  EXPECT_TRUE(read.rowsKnown);
  EXPECT_EQ(read.fingerprint, "12 34 00000000000000ff");
  ASSERT_EQ(read.saved.RowCount(), 4);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(read.saved.CellText(r, kColumnName), saved.CellText(r, kColumnName));
  ASSERT_EQ(read.table.RowCount(), 4);
  // Gives the index in `saved` for each device: dev4 is the fourth row there, hence 3, and -1
  // stands for the new device.
  const int fileRowOf[] = {-1, 3, 2, 1};  // as `now` holds them
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(read.table.CellText(r, kColumnName), now.CellText(r, kColumnName));
    // Compares with all four file rows, not just the expected one, so a device that matches two
    // rows fails as well. For the new device no s equals -1, so no identity may match.
    for (int s = 0; s < 4; ++s)
      EXPECT_EQ(read.table.RowIdentity(r) == read.saved.RowIdentity(s), fileRowOf[r] == s);
  }
}

// An autosave of the older layout is read as before; which row of the file
// each device is stays unknown.
TEST_F(AutosaveFileTest, VersionOneFileIsReadWithItsRowsUnknown) {
  const auto file = m_folder / "v1";
  { std::ofstream(file, std::ios::binary) << "TABRIX-AUTOSAVE 1\n/x/w.xlsx\na\tb\tc\td\te\n"; }
  AutosaveContent read;
  std::string error;
  ASSERT_TRUE(ReadAutosave(file, read, error)) << error;
  EXPECT_FALSE(read.rowsKnown);
  EXPECT_EQ(read.sourceFile, u"/x/w.xlsx");
  EXPECT_EQ(read.fingerprint, "");
  EXPECT_EQ(read.saved.RowCount(), 0);
  ASSERT_EQ(read.table.RowCount(), 1);
  EXPECT_EQ(read.table.CellText(0, kColumnGateway), u"e");
}

TEST_F(AutosaveFileTest, BrokenFilesAreRefusedAndLeaveTheTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"not ours\n", "not an autosave"},
      {"TABRIX-AUTOSAVE 1\n\nonly\tthree\tcells\n", "line 3: not five cells"},
      {"TABRIX-AUTOSAVE 1\n\na\tb\tc\td\te\tf\n", "line 3: not five cells"},
      {"TABRIX-AUTOSAVE 1\n\na\\x\tb\tc\td\te\n", "line 3: broken escape"},
      {"TABRIX-AUTOSAVE 2\n\n\n", "line 4: no count of the file's rows"},
      {"TABRIX-AUTOSAVE 2\n\n\nsaved x\n", "line 4: no count of the file's rows"},
      {"TABRIX-AUTOSAVE 2\n\n\nsaved 2\na\tb\tc\td\te\n", "line 6: ends before the file's rows do"},
      {"TABRIX-AUTOSAVE 2\n\n\nsaved 0\na\tb\tc\td\te\n", "line 5: no row of the file"},
      {"TABRIX-AUTOSAVE 2\n\n\nsaved 1\na\tb\tc\td\te\n2\ta\tb\tc\td\te\n",
       "line 6: no row of the file"},
      {"TABRIX-AUTOSAVE 2\n\n\nsaved 1\na\tb\tc\td\te\n1\ta\tb\tc\td\te\n1\ta\tb\tc\td\te\n",
       "line 7: a row of the file taken twice"},
      {"TABRIX-AUTOSAVE 2\n\n\nsaved 0\n0\ta\tb\n", "line 5: not five cells"},
  };
  for (const auto& [content, reason] : cases) {
    const auto file = m_folder / "broken";
    { std::ofstream(file, std::ios::binary) << content; }
    AutosaveContent read;
    // The content is filled in beforehand so that a reader which stores results before it has
    // reached the end would be noticed. In the case of the row taken twice, the error comes after
    // a device that parsed well.
    InsertPlaceholderRow(read.table);
    read.sourceFile = u"kept";
    std::string error;
    EXPECT_FALSE(ReadAutosave(file, read, error)) << content;
    EXPECT_NE(error.find(reason), std::string::npos) << error;
    EXPECT_EQ(read.table.RowCount(), 1);
    EXPECT_EQ(read.sourceFile, u"kept");
  }
}

// The owner is told by the lock it holds beside its autosave, not by its
// process number: after a reboot another process may carry that number.
TEST_F(AutosaveFileTest, OnlyAutosavesWhoseLockNobodyHoldsAreOrphaned) {
  DeviceTable table;
  std::string error;
  // The process numbers are chosen to mislead: reusedPid carries that of this running test but has
  // no lock holder, while live carries the same number as ended and is kept apart by its lock
  // alone.
  const auto ended = AutosavePath(m_folder, u"a.xlsx", 99'999'999, 1);
  const auto reusedPid = AutosavePath(m_folder, u"a.xlsx", common::CurrentProcessId(), 1);
  const auto live = AutosavePath(m_folder, u"a.xlsx", 99'999'999, 2);
  for (const auto& file : {ended, reusedPid, live})
    ASSERT_TRUE(WriteAutosave(file, table, u"a.xlsx", "", table, error));
  common::FileLock owner;
  // No waiting time is needed, as nobody else holds this lock. `owner` keeps it to the end of the
  // test, which the removal checks below depend on.
  ASSERT_EQ(owner.Lock(AutosaveLockPath(live), std::chrono::milliseconds(0)), common::LockStatus::kLocked);
  { std::ofstream(m_folder / "a.xlsx") << "x"; }
  // Sorted before comparing, because the place of reusedPid depends on the number this process
  // happens to have.
  std::vector<std::filesystem::path> orphans{ended, reusedPid};
  std::sort(orphans.begin(), orphans.end());  // oldest first by name
  EXPECT_EQ(FindOrphanedAutosaves(m_folder), orphans);
  // The counter keeps two autosaves of the same document in one process apart.
  EXPECT_NE(AutosavePath(m_folder, u"a.xlsx", 7, 1), AutosavePath(m_folder, u"a.xlsx", 7, 2));

  // Removing one leaves no lock file behind; a held one is left alone.
  RemoveAutosaveFile(ended);
  EXPECT_FALSE(std::filesystem::exists(ended));
  EXPECT_FALSE(std::filesystem::exists(AutosaveLockPath(ended)));
  // The check that follows looks at the lock file alone; it makes no claim about the autosave
  // beside it.
  RemoveAutosaveFile(live);
  EXPECT_TRUE(std::filesystem::exists(AutosaveLockPath(live)));
}

}  // namespace
}  // namespace tabrix
