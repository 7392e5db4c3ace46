/*
 * Saves edited device tables back into a real workbook and checks the result inside the package,
 * part by part. The fixture unpacks a sample workbook, adds content the table does not model,
 * packs it again and imports it as m_saved. A test then edits a copy of m_saved and hands both
 * tables to WriteBackXlsx, the older one as the state the file holds and the newer one as the
 * state wanted. Raw parts, whole file bytes and a fresh import show what was written. m_saved has
 * to match the file on disk, so a second save in one test needs ReadBook first.
 */
#include "tabrix/spreadsheet/xlsx_write_back.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>

#include "common/workbook/zip_archive.h"
#include "tabrix/spreadsheet/spreadsheet_commands.h"
#include "tabrix/table/table_edits.h"
#include "tabrix/table/table_history.h"
#include "tabrix/table/text_codec.h"
#include "tests/support/scratch_folder.h"

namespace tabrix {
namespace {

namespace fs = std::filesystem;

using Parts = std::map<std::string, std::string>;

// Uses EXPECT because ASSERT_* can return only from a void function. A part that cannot be read is
// reported and still leaves an entry in the map.
Parts ReadParts(const fs::path& file) {
  workbook::ZipReader zip;
  EXPECT_TRUE(zip.Open(file.string(), "book").ok());
  Parts parts;
  for (const std::string& name : zip.Names()) EXPECT_TRUE(zip.Read(name, parts[name]).ok()) << name;
  return parts;
}

// A failing ASSERT ends this helper, not the test that called it; the failure is recorded and the
// caller runs on. Parts are added in the map's name order.
void WriteParts(const fs::path& file, const Parts& parts) {
  workbook::ZipWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Create(file.string(), error)) << error;
  for (const auto& [name, data] : parts) ASSERT_TRUE(writer.Add(name, data, error)) << error;
  ASSERT_TRUE(writer.Close(error)) << error;
}

// A file that cannot be opened gives an empty string, so comparing with bytes taken earlier also
// catches a workbook that has gone missing.
std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Takes the first occurrence, so a mark found in several rows hits the earliest. A missing mark is
// a failure, since XML left as it was would let a test pass without its special content.
void InsertAfter(std::string& text, const std::string& mark, const std::string& what) {
  const std::size_t at = text.find(mark);
  ASSERT_NE(at, std::string::npos) << mark;
  text.insert(at + mark.size(), what);
}

// The <row> element of the sheet that holds `text`, whole.
std::string RowHolding(const std::string& sheet, const std::string& text) {
  // The lazy .*? ends at the first </row>; a greedy match would run on to the last row and return
  // many at once. No match gives an empty string, which fails the callers' searches.
  static const std::regex kRow("<row [^>]*>.*?</row>");
  for (auto it = std::sregex_iterator(sheet.begin(), sheet.end(), kRow); it != std::sregex_iterator(); ++it)
    if (it->str().find(text) != std::string::npos) return it->str();
  return {};
}

class XlsxWriteBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sample workbook with what a technician adds: a note in column F
    // and a second sheet (a part the table knows nothing of).
    m_parts = ReadParts(fs::path(TABRIX_SOURCE_DIR) / "samples" / "devices.xlsx");
    std::string& sheet = m_parts.at("xl/worksheets/sheet1.xml");
    InsertAfter(sheet, "<t>192.168.1.1</t></is></c>",  // row 1's last cell
                "<c r=\"F1\" t=\"inlineStr\"><is><t>note beside row 1</t></is></c>");
    // The mark spans the end of row 2 and the start of row 3. Moving on by 4 skips "</c>", so F2
    // lands inside row 2, behind its last cell.
    const std::string rowEnd = "</c></row><row r=\"3\">";
    const std::size_t at = sheet.find(rowEnd);
    ASSERT_NE(at, std::string::npos);
    sheet.insert(at + 4, "<c r=\"F2\" t=\"inlineStr\"><is><t>note beside row 2</t></is></c>");
    m_parts["xl/worksheets/sheet2.xml"] =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>施工记录</t></is></c></row></sheetData></worksheet>";
    InsertAfter(m_parts.at("xl/workbook.xml"), "r:id=\"rId1\"/>",
                "<sheet xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                "name=\"施工记录\" sheetId=\"2\" r:id=\"rId9\"/>");
    InsertAfter(m_parts.at("xl/_rels/workbook.xml.rels"), "Id=\"rId1\"/>",
                "<Relationship Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "worksheet\" Target=\"/xl/worksheets/sheet2.xml\" Id=\"rId9\"/>");
    std::string& book = m_parts.at("xl/workbook.xml");
    // 15 is the length of "<definedNames/>". The empty element becomes a start and an end tag so
    // that the DefinedName case has a "<definedNames>" to insert after.
    book.replace(book.find("<definedNames/>"), 15, "<definedNames></definedNames>");
    m_book = m_scratch.Path("book.xlsx");
    WriteBook();
  }
  // Packs m_parts over the workbook and refreshes m_saved. m_parts does not follow what
  // WriteBackXlsx does to the file, so calling this after a save puts the older content back.
  void WriteBook() {
    WriteParts(m_book, m_parts);
    ReadBook();
  }
  // The workbook reads back as `table`.
  void ExpectBookHolds(const DeviceTable& table) {
    DeviceTable reread;
    ASSERT_TRUE(ImportWorkbook(m_book.string(), reread, {}).ok());
    ASSERT_EQ(reread.RowCount(), table.RowCount());
    // Starts at the device number, so a difference in the row-number column before it does not
    // count.
    for (int r = 0; r < table.RowCount(); ++r)
      for (int c = kColumnDeviceNumber; c < kDeviceColumnCount; ++c)
        EXPECT_EQ(reread.CellText(r, c), table.CellText(r, c)) << r << "," << c;
  }
  void ReadBook() { ASSERT_TRUE(ImportWorkbook(m_book.string(), m_saved, {}).ok()); }

  Parts m_parts;
  test_support::ScratchFolder m_scratch;
  fs::path m_book;
  DeviceTable m_saved;
};

TEST_F(XlsxWriteBackTest, WritesOnlyChangedCellsAndKeepsEveryOtherPart) {
  const Parts before = ReadParts(m_book);
  const std::string originalBytes = Bytes(m_book);
  // Three kinds of edit in one save: a text replaced, a cell emptied and a row added at the end.
  DeviceTable now = m_saved;
  now.SetCellText(1, kColumnName, u"管理员机（新）");
  now.SetCellText(3, kColumnIp, u"");
  const int added = InsertPlaceholderRow(now);
  now.SetCellText(added, kColumnIp, u"10.0.0.1");

  const workbook::WorkbookStatus status = WriteBackXlsx(m_book.string(), m_saved, now);
  ASSERT_TRUE(status.ok()) << ToUtf8(status.message);
  const Parts after = ReadParts(m_book);
  // Equal counts together with the lookup by name below rule out a part that was lost, added or
  // renamed.
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, data] : before) {
    if (name == "xl/worksheets/sheet1.xml") continue;
    EXPECT_EQ(after.at(name), data) << name;
  }
  const std::string& sheet = after.at("xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("note beside row 2"), std::string::npos);
  // Devices start at sheet row 1 without a heading row, so the one added behind the ten of the
  // sample takes row 11.
  EXPECT_NE(sheet.find("<dimension ref=\"A1:E11\"/>"), std::string::npos);
  // Unchanged cells keep their style and text as they were.
  EXPECT_NE(sheet.find("<c r=\"A1\" s=\"1\" t=\"inlineStr\"><is><t>6010000001</t></is></c>"),
            std::string::npos);
  EXPECT_EQ(Bytes(m_scratch.Path("book.xlsx.bak")), originalBytes);

  ExpectBookHolds(now);
}

// The new package is read back from its scratch folder before the workbook
// is replaced: when that read fails, nothing may be written over the user's
// file (it would be empty) and no .bak is made.
TEST_F(XlsxWriteBackTest, FailedReadBackOfTheNewPackageLeavesTheWorkbookAlone) {
  const std::string originalBytes = Bytes(m_book);
  DeviceTable now = m_saved;
  now.SetCellText(1, kColumnName, u"管理员机（新）");
  // Takes the place of the step that loads the new package. It reports the name of the file it was
  // given, so the message expected below also proves that it was asked for write-back.xlsx and not
  // for the workbook.
  const PackageReader failingRead = [](const fs::path& path, std::string&, std::string& error) {
    error = path.filename().string() + ": read error";
    return false;
  };

  const workbook::WorkbookStatus status = WriteBackXlsx(m_book.string(), m_saved, now, failingRead);
  EXPECT_EQ(status.code, workbook::WorkbookError::kWriteFailed);
  EXPECT_EQ(ToUtf8(status.message),
            "无法保存“book.xlsx”：无法读回新生成的工作簿（write-back.xlsx: read error），原文件未改动。");
  EXPECT_EQ(Bytes(m_book), originalBytes);
  EXPECT_FALSE(m_scratch.Exists("book.xlsx.bak"));
}

// Deleting, inserting and sorting move whole sheet rows: each note in
// column F stays beside its device, and nothing else in the package changes.
TEST_F(XlsxWriteBackTest, MovedRowsTakeTheirOtherColumnsAlong) {
  const Parts before = ReadParts(m_book);
  DeviceTable now = m_saved;
  // Each index counts in the table as the step before left it: with row 0 gone, index 2 is the
  // third of the remaining devices. The last edit comes after the sort, so one save has to handle
  // moved rows and a changed text together.
  DeleteSelectedRows(now, {0});  // the device beside "note beside row 1"
  const int inserted = now.InsertRow(2, u"");
  now.SetCellText(inserted, kColumnDeviceNumber, u"1010101099");
  now.SetCellText(inserted, kColumnName, u"新设备");
  SortRows(now, kColumnDeviceNumber, true);
  now.SetCellText(0, kColumnName, u"改过的名称");

  const workbook::WorkbookStatus status = WriteBackXlsx(m_book.string(), m_saved, now);
  ASSERT_TRUE(status.ok()) << ToUtf8(status.message);
  const Parts after = ReadParts(m_book);
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, data] : before)
    if (name != "xl/worksheets/sheet1.xml") EXPECT_EQ(after.at(name), data) << name;
  const std::string& sheet = after.at("xl/worksheets/sheet1.xml");
  EXPECT_EQ(sheet.find("note beside row 1"), std::string::npos);
  const std::string noted = RowHolding(sheet, "note beside row 2");
  EXPECT_NE(noted.find("<t>5010000001</t>"), std::string::npos) << noted;
  // Cells keep their style when their row moves; the row and cell numbers follow.
  const int row = [&] {
    // Table row 0 is sheet row 1. A device that is not found gives 0, a number no sheet row has,
    // so the checks below fail.
    for (int r = 0; r < now.RowCount(); ++r)
      if (now.CellText(r, kColumnDeviceNumber) == u"5010000001") return r + 1;
    return 0;
  }();
  const std::string number = std::to_string(row);
  EXPECT_NE(noted.find("<row r=\"" + number + "\""), std::string::npos) << noted;
  EXPECT_NE(noted.find("<c r=\"A" + number + "\" s=\"1\" t=\"inlineStr\"><is><t>5010000001</t>"),
            std::string::npos)
      << noted;
  EXPECT_NE(noted.find("<c r=\"F" + number + "\""), std::string::npos) << noted;

  ExpectBookHolds(now);
}

// One piece of XML that refers to rows by position. None of the insertions touches the table's own
// cells in columns A to E, so the import gives the same devices in each case.
struct PositionalCase {
  const char* name;
  const char* part;
  const char* after;  // inserted after the first occurrence of this text
  const char* what;
  const char* named;  // how the refusal names it
};

class XlsxWriteBackRefusalTest : public XlsxWriteBackTest,
                                 public ::testing::WithParamInterface<PositionalCase> {};

// Anything that names rows by position would silently point elsewhere once
// rows move: the save is refused and the workbook stays as it was.
TEST_P(XlsxWriteBackRefusalTest, MovingRowsUnderPositionalReferencesIsRefused) {
  const PositionalCase& c = GetParam();
  InsertAfter(m_parts.at(c.part), c.after, c.what);
  WriteBook();
  const std::string originalBytes = Bytes(m_book);

  DeviceTable edited = m_saved;
  // A save that moves nothing has to succeed with the reference in place. This shows that the
  // refusal further down comes from the move and not from the reference alone.
  edited.SetCellText(0, kColumnName, u"只改名称");
  EXPECT_TRUE(WriteBackXlsx(m_book.string(), m_saved, edited).ok()) << "nothing moved: written";
  // The save above changed the file, so m_saved is read again; the older table would no longer
  // describe what the workbook holds.
  ReadBook();
  const std::string editedBytes = Bytes(m_book);

  DeviceTable now = m_saved;
  SortRows(now, kColumnIp, false);
  const workbook::WorkbookStatus status = WriteBackXlsx(m_book.string(), m_saved, now);
  EXPECT_EQ(status.code, workbook::WorkbookError::kRowsReferenced);
  EXPECT_NE(ToUtf8(status.message).find(c.named), std::string::npos) << ToUtf8(status.message);
  // Compared inside EXPECT_TRUE so that a failure does not print two binary files. The second
  // check proves that the first save did write, so the two snapshots are different states.
  EXPECT_TRUE(Bytes(m_book) == editedBytes);
  EXPECT_TRUE(editedBytes != originalBytes);
}

// The name of each case becomes part of a test name, where gtest accepts only ASCII letters,
// digits and underscores. F4:F6 lies outside the table's columns but spans three rows that a sort
// can pull apart. 设备表!B3 is used on the second sheet, and the refusal has to name that sheet.
INSTANTIATE_TEST_SUITE_P(
    Positional, XlsxWriteBackRefusalTest,
    ::testing::Values(
        PositionalCase{"FormulaBesideTheTable", "xl/worksheets/sheet1.xml", "<t>note beside row 1</t></is></c>",
                       "<c r=\"G1\"><f>COUNTA(A1:A10)</f><v>10</v></c>", "公式"},
        PositionalCase{"FormulaOnAnotherSheet", "xl/worksheets/sheet2.xml", "<t>施工记录</t></is></c>",
                       "<c r=\"B1\"><f>设备表!B3</f><v>x</v></c>", "施工记录"},
        PositionalCase{"MergedCellsAcrossMovedRows", "xl/worksheets/sheet1.xml", "</sheetData>",
                       "<mergeCells count=\"1\"><mergeCell ref=\"F4:F6\"/></mergeCells>", "合并单元格"},
        PositionalCase{"DefinedName", "xl/workbook.xml", "<definedNames>",
                       "<definedName name=\"设备\">设备表!$A$1:$E$10</definedName>", "定义的名称"},
        PositionalCase{"Table", "xl/worksheets/sheet1.xml", "</sheetData>",
                       "<tableParts count=\"1\"><tablePart r:id=\"rId5\"/></tableParts>", "表格"}),
    [](const ::testing::TestParamInfo<PositionalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tabrix
