// The saving rules without a window: 另存为 onto the open workbook, the
// .bak of a replaced file, the check that the workbook did not change since
// it was read, and the autosave's recovery with its rows and fingerprint.
#include "tabrix/presenter/save_presenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/platform/file_lock.h"
#include "common/workbook/zip_archive.h"
#include "tabrix/spreadsheet/spreadsheet_commands.h"
#include "tabrix/table/autosave_file.h"
#include "tabrix/table/text_codec.h"
#include "tests/common/workbook/test_workbooks.h"
#include "tests/support/scratch_folder.h"
#include "tests/tabrix/presenter/recorders.h"

namespace tabrix {
namespace {

namespace fs = std::filesystem;
using workbook::testing::MinimalWorkbook;
using workbook::testing::ReadFile;
using workbook::testing::WriteZip;

class InlineWork : public LongWork {
 public:
  bool Run(const std::u16string&, const std::function<void()>& work) override {
    work();
    return true;
  }
};

std::string Cell(const std::string& ref, const std::string& text) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// The technician's workbook: one row per device in A-E, notes in F and G.
std::string DeviceSheet(const std::vector<std::string>& names) {
  std::string rows;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    rows += "<row r=\"" + n + "\">" + Cell("A" + n, "101010110" + std::to_string(i)) +
            Cell("B" + n, names[i]) + Cell("C" + n, "192.168.1." + std::to_string(10 + i)) +
            Cell("D" + n, "255.255.255.0") + Cell("E" + n, "192.168.1.1") +
            Cell("F" + n, "备注-" + names[i]) + Cell("G" + n, "检修-" + names[i]) + "</row>";
  }
  return rows;
}

const std::string kOtherSheet = "<row r=\"1\">" + Cell("A1", "楼层平面图") + "</row>";

std::string SheetPart(const std::string& book, const std::string& part) {
  workbook::ZipReader zip;
  std::string data;
  if (!zip.Open(book, "book").ok() || !zip.Read(part, data).ok()) return "(unreadable)";
  return data;
}

// Columns A-G of the active sheet, as UTF-8.
std::vector<std::vector<std::string>> SheetRows(const std::string& book) {
  workbook::SheetRows rows;
  EXPECT_TRUE(ReadWorkbookFile(book, 7, {}, rows).ok()) << book;
  std::vector<std::vector<std::string>> out;
  for (const auto& row : rows) {
    out.emplace_back();
    for (const auto& cell : row) out.back().push_back(ToUtf8(cell));
  }
  return out;
}

class SavePresenterTest : public ::testing::Test {
 protected:
  SavePresenterTest() { m_book = m_scratch.Path("w.xlsx").string(); }

  std::unique_ptr<SavePresenter> MakePresenter(DeviceTable& table, int window = 1) {
    return std::make_unique<SavePresenter>(
        table, SaveServices{m_prompter, m_picker, m_asker, m_work, {}},
        AutosavePlace{m_scratch.Make("autosave"), 4242, window});
  }
  void WriteBook(const std::vector<std::string>& names) {
    WriteZip(m_book, MinimalWorkbook({DeviceSheet(names), kOtherSheet}));
  }
  // 打开文件 of `path`: the table read, the presenter told.
  void Open(SavePresenter& presenter, DeviceTable& table, const std::string& path) {
    m_picker.answer = FromUtf8(path);
    SavePresenter::OpenPicker picker(m_picker);
    SpreadsheetHost host{table, m_prompter, picker};
    tabrix::OnOpenFile(host);
    ASSERT_TRUE(host.completed) << path;
    presenter.Opened(host.chosenPath, picker.fingerprint);
  }
  // A crash: this window's autosave stays behind with nobody holding it.
  fs::path CrashLeavingAutosave(SavePresenter& presenter) {
    std::string error;
    EXPECT_TRUE(presenter.Autosave(error)) << error;
    const fs::path left = presenter.AutosaveFile().parent_path() / ".~w.xlsx.77777-1.tabrix-autosave";
    fs::copy_file(presenter.AutosaveFile(), left);
    return left;
  }

  test_support::ScratchFolder m_scratch;
  std::string m_book;
  testing::RecordingPrompter m_prompter;
  ScriptedPicker m_picker;
  ScriptedAsker m_asker;
  InlineWork m_work;
};

// The finding: 另存为 proposed the open file's own name and, after 是,
// replaced the workbook by a template copy (notes and the user's sheet gone,
// no .bak). Onto itself it is now a write-back.
TEST_F(SavePresenterTest, SaveAsOntoTheOpenWorkbookWritesBackKeepingSheetAndNotes) {
  WriteBook({"dev1", "dev2", "dev3"});
  const std::string original = ReadFile(m_book);
  const std::string otherSheet = SheetPart(m_book, "xl/worksheets/sheet2.xml");
  DeviceTable table;
  auto presenter = MakePresenter(table);
  Open(*presenter, table, m_book);
  table.SetCellText(1, kColumnName, u"改名");

  m_picker.answer = FromUtf8(m_book);  // the name 另存为 proposes
  ASSERT_TRUE(presenter->SaveAs()) << (m_prompter.messages.empty() ? "" : ToUtf8(m_prompter.messages[0].text));
  EXPECT_EQ(m_picker.titles.back(), u"另存为");
  const auto rows = SheetRows(m_book);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][1], "改名");
  EXPECT_EQ(rows[1][5], "备注-dev2");
  EXPECT_EQ(rows[2][6], "检修-dev3");
  EXPECT_EQ(SheetPart(m_book, "xl/worksheets/sheet2.xml"), otherSheet);
  EXPECT_EQ(ReadFile(m_book + ".bak"), original);
  EXPECT_EQ(presenter->FilePath(), FromUtf8(m_book));
}

// Onto the open file, each kind gets its own 保存, or a refusal with the
// reason where only a template copy could be written.
TEST_F(SavePresenterTest, SaveAsOntoTheOpenFileFollowsTheRulesOfItsKind) {
  struct Case {
    const char* name;
    bool written;
  } const cases[] = {{"w.csv", true}, {"w.xls", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = m_scratch.Path(c.name).string();
    DeviceTable table;
    for (int r = 0; r < 2; ++r) InsertPlaceholderRow(table);
    auto presenter = MakePresenter(table);
    m_picker.answer = FromUtf8(path);
    // A first 另存为 to a new file; the .xls road needs the converter, so
    // that file is laid down as it would have been.
    if (c.written) {
      ASSERT_TRUE(presenter->SaveAs());
    } else {
      workbook::testing::WriteFile(path, "an old workbook with more than the table");
      presenter->Opened(FromUtf8(path), {});
    }
    const std::string before = ReadFile(path);
    fs::remove(path + ".bak");
    table.SetCellText(0, kColumnName, u"改名");
    m_asker.asked.clear();
    m_asker.answers = {1};  // 取消 where 另存为… is offered instead
    EXPECT_EQ(presenter->SaveAs(), c.written);
    EXPECT_EQ(fs::exists(path + ".bak"), c.written);
    if (c.written) {
      EXPECT_EQ(ReadFile(path + ".bak"), before);
      EXPECT_NE(ReadFile(path).find("改名"), std::string::npos);
    } else {
      EXPECT_EQ(ReadFile(path), before);
      ASSERT_EQ(m_asker.asked.size(), 1u);
      EXPECT_NE(m_asker.asked[0].find(u"因此没有写入"), std::u16string::npos) << ToUtf8(m_asker.asked[0]);
      EXPECT_EQ(m_asker.choices[0], (std::vector<std::u16string>{u"另存为…", u"取消"}));
    }
  }
}

// 另存为 over another existing file keeps that file as .bak; a .bak that
// cannot be written refuses the save.
TEST_F(SavePresenterTest, SaveOverAnotherFileKeepsItsBakOrRefuses) {
  DeviceTable table;
  InsertPlaceholderRow(table);
  auto presenter = MakePresenter(table);
  const std::string other = m_scratch.Path("other.csv").string();
  workbook::testing::WriteFile(other, "old\n");
  m_picker.answer = FromUtf8(other);
  ASSERT_TRUE(presenter->SaveAs());
  EXPECT_EQ(ReadFile(other + ".bak"), "old\n");

  const std::string blocked = m_scratch.Path("blocked.csv").string();
  workbook::testing::WriteFile(blocked, "keep me\n");
  fs::create_directories(blocked + ".bak/inside");  // no file can take that name
  m_picker.answer = FromUtf8(blocked);
  EXPECT_FALSE(presenter->SaveAs());
  EXPECT_EQ(ReadFile(blocked), "keep me\n");
  ASSERT_FALSE(m_prompter.messages.empty());
  EXPECT_NE(m_prompter.messages.back().text.find(u"blocked.csv.bak"), std::u16string::npos);
}

// Every road that replaces a file keeps it as .bak first, and one whose
// .bak cannot be written refuses to save, saying which .bak, and leaves the
// file as it was.
TEST_F(SavePresenterTest, AnUnwritableBakRefusesEverySaveWithTheReason) {
  const fs::path previous = fs::current_path();
  fs::current_path(m_scratch.Root());  // where 保存Excel looks for its template
  fs::copy_file(fs::path(TABRIX_SOURCE_DIR) / "tabrix/spreadsheet/templates/SourceFile.xlsx",
                "SourceFile.xlsx");
  struct Case {
    const char* name;
    const char* file;
    std::function<bool(SavePresenter&)> save;
  } const cases[] = {
      {"保存 back into an .xlsx", "w.xlsx", [](SavePresenter& p) { return p.Save(); }},
      {"保存 of a .csv written whole", "w.csv", [](SavePresenter& p) { return p.Save(); }},
      {"另存为 over another file", "other.csv", [](SavePresenter& p) { return p.SaveAs(); }},
      {"保存Excel over another file", "other.xlsx", [](SavePresenter& p) { return p.SaveExcel(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBook({"dev1", "dev2"});
    DeviceTable table;
    auto presenter = MakePresenter(table);
    Open(*presenter, table, m_book);
    const std::string target = m_scratch.Path(c.file).string();
    if (target != m_book) {
      workbook::testing::WriteFile(target, "the file before");
      if (fs::path(target).stem() == "w") presenter->Opened(FromUtf8(target), {});
    }
    table.SetCellText(0, kColumnName, u"改名");
    const std::string before = ReadFile(target);
    fs::create_directories(target + ".bak/inside");  // no file can take that name
    m_picker.answer = FromUtf8(target);
    m_prompter.messages.clear();
    EXPECT_FALSE(c.save(*presenter));
    EXPECT_EQ(ReadFile(target), before);
    ASSERT_EQ(m_prompter.messages.size(), 1u);
    const std::u16string bak = FromUtf8(fs::path(target).filename().string() + ".bak");
    EXPECT_NE(m_prompter.messages[0].text.find(bak), std::u16string::npos) << ToUtf8(m_prompter.messages[0].text);
    EXPECT_EQ(m_prompter.messages[0].title, u"错误提示！");
    fs::remove_all(target + ".bak");
    if (target != m_book) fs::remove(target);
  }
  fs::current_path(previous);
}

// The unsaved-changes question before the table is left: nothing asked
// without changes; 保存 goes on only once the table is written.
TEST_F(SavePresenterTest, LeavingAModifiedTableAsksAndSavesFirst) {
  using Leave = SavePresenter::Leave;
  struct Case {
    const char* name;
    bool modified;
    std::vector<int> answers;
    std::u16string pickedFile;
    Leave verdict;
    bool written;
  } const cases[] = {
      {"nothing unsaved", false, {}, u"", Leave::kGo, false},
      {"取消", true, {kAnswerCancel}, u"", Leave::kStay, false},
      {"the box closed", true, {}, u"", Leave::kStay, false},
      {"不保存", true, {kAnswerDiscard}, u"", Leave::kGo, false},
      {"保存, a file picked", true, {kAnswerSave}, u"left.csv", Leave::kSavedThenGo, true},
      {"保存, the picker cancelled", true, {kAnswerSave}, u"", Leave::kStay, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceTable table;
    InsertPlaceholderRow(table);
    auto presenter = MakePresenter(table);
    const fs::path file = m_scratch.Path("left.csv");
    fs::remove(file);
    m_picker.answer = c.pickedFile.empty() ? u"" : FromUtf8(file.string());
    m_asker.asked.clear();
    m_asker.answers = c.answers;
    EXPECT_EQ(presenter->BeforeLeaving(c.modified), c.verdict);
    EXPECT_EQ(m_asker.asked.size(), c.modified ? 1u : 0u);
    if (c.modified) {
      EXPECT_EQ(m_asker.asked[0], kSaveQuestion);
      EXPECT_EQ(m_asker.choices[0], (std::vector<std::u16string>{u"保存", u"不保存", u"取消"}));
    }
    EXPECT_EQ(fs::exists(file), c.written);
  }
}

// The timer's tick writes once per change, removes the autosave of a table
// back at its saved state, and a failure is a status line, never a box.
TEST_F(SavePresenterTest, AutosaveTickWritesOncePerChange) {
  DeviceTable table;
  InsertPlaceholderRow(table);
  auto presenter = MakePresenter(table);
  EXPECT_EQ(presenter->AutosaveTick(1, true), u"");
  const fs::path written = presenter->AutosaveFile();
  ASSERT_TRUE(fs::exists(written));
  fs::remove(written);
  EXPECT_EQ(presenter->AutosaveTick(1, true), u"");
  EXPECT_FALSE(fs::exists(written)) << "the same revision is not written again";
  EXPECT_EQ(presenter->AutosaveTick(2, true), u"");
  EXPECT_TRUE(fs::exists(written));
  EXPECT_EQ(presenter->AutosaveTick(3, false), u"");  // undone back to the saved state
  EXPECT_FALSE(fs::exists(written));
  EXPECT_TRUE(presenter->AutosaveFile().empty());

  DeviceTable other;
  SavePresenter blocked(other, SaveServices{m_prompter, m_picker, m_asker, m_work, {}},
                        AutosavePlace{m_scratch.Path("no-such-folder"), 4242, 3});
  const std::u16string failure = blocked.AutosaveTick(1, true);
  EXPECT_EQ(failure.rfind(u"自动保存失败：", 0), 0u) << ToUtf8(failure);
  EXPECT_TRUE(m_prompter.messages.empty());
}

TEST(MainWindowTitleTest, NamesTheFileAndMarksUnsavedChanges) {
  EXPECT_EQ(MainWindowTitle(u"", false), u"Tabrix v2.3");
  EXPECT_EQ(MainWindowTitle(u"", true), u"*Tabrix v2.3");
  EXPECT_EQ(MainWindowTitle(u"/site/楼栋 3/设备表.xlsx", true), u"*设备表.xlsx - Tabrix v2.3");
}

// Both open roads read into a copy: the window's table is untouched until
// it shows what was read; a recent file that no longer opens is told apart
// from a long work that broke down.
TEST_F(SavePresenterTest, OpenRoadsReadIntoACopyAndTellWhatHappened) {
  using Opened = SavePresenter::OpenedTable;
  WriteBook({"dev1", "dev2"});
  DeviceTable table;
  InsertPlaceholderRow(table);
  auto presenter = MakePresenter(table);

  m_picker.answer = FromUtf8(m_book);
  Opened chosen = presenter->OpenChosen();
  ASSERT_EQ(chosen.outcome, Opened::kOpened);
  EXPECT_EQ(chosen.table.RowCount(), 2);
  EXPECT_EQ(chosen.table.CellText(1, kColumnName), u"dev2");
  EXPECT_EQ(chosen.path, FromUtf8(m_book));
  EXPECT_TRUE(chosen.fingerprint.taken);
  EXPECT_EQ(table.RowCount(), 1);

  m_picker.answer.clear();
  EXPECT_EQ(presenter->OpenChosen().outcome, Opened::kNotOpened);

  Opened recent = presenter->OpenRecent(FromUtf8(m_book));
  ASSERT_EQ(recent.outcome, Opened::kOpened);
  EXPECT_EQ(recent.table.CellText(0, kColumnName), u"dev1");
  EXPECT_TRUE(recent.fingerprint.taken);

  const std::string gone = m_scratch.Path("gone.xlsx").string();
  EXPECT_EQ(presenter->OpenRecent(FromUtf8(gone)).outcome, Opened::kNotOpened);
  ASSERT_FALSE(m_prompter.messages.empty());
  EXPECT_EQ(table.RowCount(), 1);
}

// 保存Excel writes a template copy: onto the open workbook it offers 保存
// (a write-back) instead; over any other file it keeps that file as .bak.
TEST_F(SavePresenterTest, SaveExcelNeverCopiesTheTemplateOverTheOpenWorkbook) {
  const fs::path previous = fs::current_path();
  fs::current_path(m_scratch.Root());  // where 保存Excel looks for its template
  fs::copy_file(fs::path(TABRIX_SOURCE_DIR) / "tabrix/spreadsheet/templates/SourceFile.xlsx",
                "SourceFile.xlsx");
  WriteBook({"dev1", "dev2"});
  DeviceTable table;
  auto presenter = MakePresenter(table);
  Open(*presenter, table, m_book);
  table.SetCellText(0, kColumnName, u"改名");

  m_picker.answer = FromUtf8(m_book);
  m_asker.answers = {0};  // 保存
  EXPECT_TRUE(presenter->SaveExcel());
  ASSERT_EQ(m_asker.asked.size(), 1u);
  EXPECT_EQ(m_asker.choices[0], (std::vector<std::u16string>{u"保存", u"取消"}));
  EXPECT_EQ(SheetRows(m_book)[0][1], "改名");
  EXPECT_EQ(SheetRows(m_book)[0][5], "备注-dev1");

  const std::string other = m_scratch.Path("other.xlsx").string();
  workbook::testing::WriteFile(other, "an older workbook");
  m_picker.answer = FromUtf8(other);
  EXPECT_TRUE(presenter->SaveExcel());
  EXPECT_EQ(ReadFile(other + ".bak"), "an older workbook");
  EXPECT_EQ(SheetRows(other)[0][0], "1010101100");
  fs::current_path(previous);
}

// The finding: open w.xlsx, rename device 3, another program inserts a row
// at the top; 保存 wrote the new name into sheet row 3, another device's.
// Any change to the file since it was read stops 保存, with 另存为 offered
// as the default.
TEST_F(SavePresenterTest, SaveIntoAWorkbookChangedOnDiskIsRefused) {
  const std::pair<const char*, std::function<void(const std::string&)>> changes[] = {
      {"a row inserted at the top",
       [](const std::string& book) {
         WriteZip(book, MinimalWorkbook({DeviceSheet({"new", "dev1", "dev2", "dev3"}), kOtherSheet}));
       }},
      {"same bytes, written again later",
       [](const std::string& book) {
         fs::last_write_time(book, fs::last_write_time(book) + std::chrono::seconds(5));
       }},
      {"the file removed", [](const std::string& book) { fs::remove(book); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    WriteBook({"dev1", "dev2", "dev3"});
    fs::remove(m_book + ".bak");
    DeviceTable table;
    auto presenter = MakePresenter(table);
    Open(*presenter, table, m_book);
    table.SetCellText(2, kColumnName, u"三号改名");
    change(m_book);
    const std::string changed = fs::exists(m_book) ? ReadFile(m_book) : "";
    m_asker.asked.clear();
    m_asker.defaults.clear();
    m_asker.answers = {1};  // 取消
    EXPECT_FALSE(presenter->Save());
    ASSERT_EQ(m_asker.asked.size(), 1u);
    EXPECT_NE(m_asker.asked[0].find(FromUtf8(m_book)), std::u16string::npos) << ToUtf8(m_asker.asked[0]);
    EXPECT_EQ(m_asker.choices[0], (std::vector<std::u16string>{u"另存为…", u"取消"}));
    EXPECT_EQ(m_asker.defaults[0], 0);
    EXPECT_EQ(fs::exists(m_book) ? ReadFile(m_book) : "", changed);
    EXPECT_FALSE(fs::exists(m_book + ".bak"));
  }
}

// 另存为 chosen on the question goes to the name picked, the changed
// workbook stays as the other program left it.
TEST_F(SavePresenterTest, ChangedWorkbookAnswerSaveAsWritesElsewhere) {
  WriteBook({"dev1", "dev2", "dev3"});
  DeviceTable table;
  auto presenter = MakePresenter(table);
  Open(*presenter, table, m_book);
  table.SetCellText(2, kColumnName, u"三号改名");
  WriteZip(m_book, MinimalWorkbook({DeviceSheet({"new", "dev1", "dev2", "dev3"}), kOtherSheet}));
  const std::string changed = ReadFile(m_book);
  const std::string elsewhere = m_scratch.Path("copy.csv").string();
  m_picker.answer = FromUtf8(elsewhere);
  m_asker.answers = {0};  // 另存为…
  ASSERT_TRUE(presenter->Save());
  EXPECT_EQ(ReadFile(m_book), changed);
  EXPECT_NE(ReadFile(elsewhere).find("三号改名"), std::string::npos);
  EXPECT_EQ(presenter->FilePath(), FromUtf8(elsewhere));
}

// A save of our own is no change: the next 保存 writes back again.
TEST_F(SavePresenterTest, SavingTwiceIsNotTakenForAChangeOnDisk) {
  WriteBook({"dev1", "dev2"});
  DeviceTable table;
  auto presenter = MakePresenter(table);
  Open(*presenter, table, m_book);
  table.SetCellText(0, kColumnName, u"一");
  ASSERT_TRUE(presenter->Save());
  table.SetCellText(1, kColumnName, u"二");
  ASSERT_TRUE(presenter->Save());
  EXPECT_TRUE(m_asker.asked.empty());
  EXPECT_EQ(SheetRows(m_book)[1][1], "二");
}

// After a crash the recovered table is saved back into its workbook: rows
// deleted and sorted before the crash take their notes with them. A
// recovered table used to be savable only through 另存为, which proposed
// the workbook's own name and wrote a template copy over it; both roads
// now write back.
TEST_F(SavePresenterTest, RecoveredTableIsWrittenBackIntoItsWorkbook) {
  const std::pair<const char*, std::function<bool(SavePresenter&)>> roads[] = {
      {"保存", [](SavePresenter& p) { return p.Save(); }},
      {"另存为 onto the workbook itself", [](SavePresenter& p) { return p.SaveAs(); }},
  };
  for (const auto& [name, save] : roads) {
    SCOPED_TRACE(name);
    WriteBook({"dev1", "dev2", "dev3"});
    const std::string original = ReadFile(m_book);
    const std::string otherSheet = SheetPart(m_book, "xl/worksheets/sheet2.xml");
    fs::remove(m_book + ".bak");
    DeviceTable before;
    auto crashed = MakePresenter(before);
    Open(*crashed, before, m_book);
    before.SetCellText(2, kColumnName, u"三号改名");
    DeleteSelectedRows(before, {0});
    before.ReorderRows({1, 0});  // 三号改名, dev2
    CrashLeavingAutosave(*crashed);
    crashed.reset();  // its own autosave goes with it

    DeviceTable table;
    auto presenter = MakePresenter(table, 2);
    DeviceTable recovered;
    m_asker.asked.clear();
    m_asker.answers = {0};  // 恢复
    ASSERT_TRUE(presenter->OfferRecovery(recovered));
    table = std::move(recovered);
    EXPECT_EQ(presenter->FilePath(), FromUtf8(m_book));
    m_picker.answer = FromUtf8(m_book);  // the name 另存为 proposes
    ASSERT_TRUE(save(*presenter)) << (m_asker.asked.size() > 1 ? ToUtf8(m_asker.asked[1]) : "");
    EXPECT_EQ(m_asker.asked.size(), 1u);  // only the recovery's question
    const auto rows = SheetRows(m_book);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], "三号改名");
    EXPECT_EQ(rows[0][5], "备注-dev3");
    EXPECT_EQ(rows[1][1], "dev2");
    EXPECT_EQ(rows[1][6], "检修-dev2");
    EXPECT_EQ(SheetPart(m_book, "xl/worksheets/sheet2.xml"), otherSheet);
    EXPECT_EQ(ReadFile(m_book + ".bak"), original);
  }
}

// An autosave of the older layout does not say which sheet row holds which
// device: 保存 and 另存为 onto the workbook refuse with that reason, offer
// another name, and leave the workbook as it was.
TEST_F(SavePresenterTest, TableFromAnOldAutosaveIsNotWrittenIntoItsWorkbook) {
  const std::pair<const char*, std::function<bool(SavePresenter&)>> roads[] = {
      {"保存", [](SavePresenter& p) { return p.Save(); }},
      {"另存为 onto the workbook itself", [](SavePresenter& p) { return p.SaveAs(); }},
  };
  for (const auto& [name, save] : roads) {
    SCOPED_TRACE(name);
    WriteBook({"dev1", "dev2"});
    const std::string original = ReadFile(m_book);
    workbook::testing::WriteFile(
        (m_scratch.Make("autosave") / ".~w.xlsx.77777-1.tabrix-autosave").string(),
        "TABRIX-AUTOSAVE 1\n" + m_book + "\n1010101100\t改名\t192.168.1.10\t255.255.255.0\t192.168.1.1\n");
    DeviceTable table;
    auto presenter = MakePresenter(table);
    DeviceTable recovered;
    m_asker.asked.clear();
    m_asker.choices.clear();
    m_asker.answers = {0, 1};  // 恢复, then 取消 instead of 另存为
    ASSERT_TRUE(presenter->OfferRecovery(recovered));
    table = std::move(recovered);
    m_picker.answer = FromUtf8(m_book);
    EXPECT_FALSE(save(*presenter));
    ASSERT_EQ(m_asker.asked.size(), 2u);
    EXPECT_NE(m_asker.asked[1].find(u"旧版本的自动保存"), std::u16string::npos) << ToUtf8(m_asker.asked[1]);
    EXPECT_EQ(m_asker.choices[1], (std::vector<std::u16string>{u"另存为…", u"取消"}));
    EXPECT_EQ(ReadFile(m_book), original);
    EXPECT_FALSE(fs::exists(m_book + ".bak"));
  }
}

// The fingerprint in the autosave is the one taken when the workbook was
// first opened: a change made before the crash or after it stops 保存.
TEST_F(SavePresenterTest, RecoveredTableOfAChangedWorkbookIsRefused) {
  WriteBook({"dev1", "dev2", "dev3"});
  DeviceTable before;
  auto crashed = MakePresenter(before);
  Open(*crashed, before, m_book);
  before.SetCellText(2, kColumnName, u"三号改名");
  CrashLeavingAutosave(*crashed);
  WriteZip(m_book, MinimalWorkbook({DeviceSheet({"new", "dev1", "dev2", "dev3"}), kOtherSheet}));
  const std::string changed = ReadFile(m_book);

  DeviceTable table;
  auto presenter = MakePresenter(table, 2);
  DeviceTable recovered;
  m_asker.answers = {0, 1};  // 恢复, then 取消 instead of 另存为
  ASSERT_TRUE(presenter->OfferRecovery(recovered));
  table = std::move(recovered);
  EXPECT_FALSE(presenter->Save());
  ASSERT_EQ(m_asker.asked.size(), 2u);
  EXPECT_NE(m_asker.asked[1].find(u"已被其他程序修改"), std::u16string::npos) << ToUtf8(m_asker.asked[1]);
  EXPECT_EQ(ReadFile(m_book), changed);
}

// The question names the whole path the table would be saved to, not only
// the file's name: another folder's w.xlsx is another workbook.
TEST_F(SavePresenterTest, RecoveryQuestionShowsTheFullTargetPath) {
  WriteBook({"dev1"});
  DeviceTable before;
  auto crashed = MakePresenter(before);
  Open(*crashed, before, m_book);
  before.SetCellText(0, kColumnName, u"改");
  CrashLeavingAutosave(*crashed);

  DeviceTable table;
  auto presenter = MakePresenter(table, 2);
  DeviceTable recovered;
  m_asker.answers = {2};  // 以后再说
  EXPECT_FALSE(presenter->OfferRecovery(recovered));
  ASSERT_EQ(m_asker.asked.size(), 1u);  // the crashed window's own autosave is held: not offered
  EXPECT_NE(m_asker.asked[0].find(FromUtf8(m_book)), std::u16string::npos) << ToUtf8(m_asker.asked[0]);
  EXPECT_NE(m_asker.asked[0].find(u"1 行"), std::u16string::npos);
}

// A damaged autosave is offered for deletion instead of being skipped at
// every start; 保留 leaves it.
TEST_F(SavePresenterTest, DamagedAutosaveIsOfferedForDeletion) {
  const fs::path folder = m_scratch.Make("autosave");
  for (const int answer : {1, 0}) {
    SCOPED_TRACE(answer);
    const fs::path damaged = folder / ".~w.xlsx.12-1.tabrix-autosave";
    workbook::testing::WriteFile(damaged.string(), "TABRIX-AUTOSAVE 2\nx\n\nsaved 9\n");
    DeviceTable table;
    auto presenter = MakePresenter(table);
    DeviceTable recovered;
    m_asker.asked.clear();
    m_asker.answers = {answer};
    EXPECT_FALSE(presenter->OfferRecovery(recovered));
    ASSERT_EQ(m_asker.asked.size(), 1u);
    EXPECT_NE(m_asker.asked[0].find(u"损坏"), std::u16string::npos);
    EXPECT_NE(m_asker.asked[0].find(FromUtf8(damaged.string())), std::u16string::npos);
    EXPECT_EQ(m_asker.choices[0], (std::vector<std::u16string>{u"删除", u"保留"}));
    EXPECT_EQ(fs::exists(damaged), answer == 1);
  }
}

// A window that is still open holds the lock beside its autosave; no other
// window offers it, whatever process numbers say. Once saved, it is gone.
TEST_F(SavePresenterTest, LiveWindowsAutosaveIsNotOfferedAndGoesOnSave) {
  DeviceTable first;
  InsertPlaceholderRow(first);
  auto owner = MakePresenter(first);
  std::string error;
  ASSERT_TRUE(owner->Autosave(error)) << error;
  DeviceTable table;
  auto other = MakePresenter(table, 2);
  DeviceTable recovered;
  EXPECT_FALSE(other->OfferRecovery(recovered));
  EXPECT_TRUE(m_asker.asked.empty());

  const fs::path autosave = owner->AutosaveFile();
  m_picker.answer = FromUtf8(m_scratch.Path("saved.csv").string());
  ASSERT_TRUE(owner->SaveAs());
  EXPECT_FALSE(fs::exists(autosave));
  EXPECT_FALSE(fs::exists(AutosaveLockPath(autosave)));
}

}  // namespace
}  // namespace tabrix

namespace tabrix {
namespace {

// Answers each save dialog with the next name of its list; none left: cancel.
class SequencePicker : public FilePicker {
 public:
  bool PickOpenFile(const FileDialogRequest&, std::u16string&) override { return false; }
  bool PickSaveFile(const FileDialogRequest& request, std::u16string& path) override {
    requests.push_back(request);
    if (answers.empty() || answers.front().empty()) return false;
    path = answers.front();
    answers.erase(answers.begin());
    return true;
  }
  std::vector<std::u16string> answers;
  std::vector<FileDialogRequest> requests;
};

// Without LibreOffice an .xls cannot be written: 另存为 says so and asks
// again with the .xlsx name; the user saves that or cancels.
TEST(SaveAsWithoutConverterTest, AnXlsIsOfferedAsXlsx) {
  const struct {
    const char* name;
    bool acceptXlsx;
  } cases[] = {{"saved as .xlsx", true}, {"cancelled", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchFolder scratch(test_support::ScratchFolder::Enter::kYes);
    fs::copy_file(fs::path(TABRIX_SOURCE_DIR) / "tabrix/spreadsheet/templates/SourceFile.xlsx", "SourceFile.xlsx");
    const std::string xls = scratch.Path("表.xls").string(), xlsx = scratch.Path("表.xlsx").string();
    testing::RecordingPrompter prompter;
    SequencePicker picker;
    picker.answers = {FromUtf8(xls), c.acceptXlsx ? FromUtf8(xlsx) : u""};
    ScriptedAsker asker;
    InlineWork work;
    DeviceTable table;
    InsertPlaceholderRow(table);
    SavePresenter presenter(table, SaveServices{prompter, picker, asker, work, "no-such-office-program"},
                            AutosavePlace{scratch.Make("autosave"), 4242, 1});
    EXPECT_EQ(presenter.SaveAs(), c.acceptXlsx);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(ToUtf8(prompter.messages[0].text),
              "找不到 LibreOffice（soffice），无法写出 .xls 文件。\n请改存为 .xlsx 文件（无需 LibreOffice）。");
    ASSERT_EQ(picker.requests.size(), 2u);
    EXPECT_EQ(ToUtf8(picker.requests[1].initialName), "表.xlsx");
    EXPECT_EQ(fs::exists(xlsx), c.acceptXlsx);
    EXPECT_FALSE(fs::exists(xls));
  }
}

}  // namespace
}  // namespace tabrix
