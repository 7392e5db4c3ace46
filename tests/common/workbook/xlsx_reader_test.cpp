/*
 * Builds workbooks in a scratch folder, or takes fixture files, reads them through
 * ReadXlsxActiveSheet and checks the rows, statuses and messages that come back. Tests go through
 * ReadDense when the grid laid out from A1 is enough, and call the reader directly when row
 * numbers, stored text or read options matter. The limit tests repeat their cases with the
 * streaming parser and in batches, since both must give the same answer. The memory tests build
 * their workbook first and then hand the read to UnderMemoryLimit, which runs it in a child
 * process with a capped address space.
 */
#include "common/workbook/xlsx_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "common/platform/utf8_text.h"
#include "tests/common/workbook/test_workbooks.h"
#include "tests/support/child_program.h"

namespace workbook {
namespace {

using testing::FixturePath;
using testing::MinimalWorkbook;
using testing::Parts;

// The sheet laid out from A1, as Tabrix imports it.
WorkbookStatus ReadDense(const std::string& path, const std::string& name, int columnCount, SheetRows& rows) {
  TableRows table;
  WorkbookStatus status = ReadXlsxActiveSheet(path, name, columnCount, table);
  // The rows are replaced after a failed read too, from whatever the table then holds. A test that
  // finds them empty after a failure has therefore also checked that the reader left no partly
  // read rows behind.
  rows = UsedRangeFromA1(table, columnCount);
  return status;
}

class XlsxReaderTest : public testing::ScratchFolderTest {
 protected:
  // Reads with five columns, A to E, so rows that come back are five cells wide and column F
  // serves the tests as the first one out of range. The same book.xlsx is written over by the next
  // call, so a test can run many cases in one folder.
  WorkbookStatus ReadParts(const Parts& parts, SheetRows& rows) {
    testing::WriteZip(Scratch("book.xlsx"), parts);
    return ReadDense(Scratch("book.xlsx"), "book.xlsx", 5, rows);
  }
};

// Lets an expected row be written as plain literals. The texts are taken up to their terminating
// zero, so a text holding a zero character cannot be expressed this way.
std::vector<std::u16string> Row(std::initializer_list<const char16_t*> texts) {
  std::vector<std::u16string> row;
  for (const char16_t* t : texts) row.emplace_back(t);
  return row;
}

// The range spans sheet rows 2 to 4, three rows, and the result keeps that height but starts at
// A1. So row 1 comes back blank, rows 2 and 3 follow with column A blank, and row 4 falls off the
// end.
TEST_F(XlsxReaderTest, UsedRangeB2F4IsReadAsA1E3) {
  SheetRows rows;
  ASSERT_TRUE(ReadDense(FixturePath("used_range_b2f4.xlsx"), "b2f4", 5, rows).ok());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], Row({u"", u"", u"", u"", u""}));
  EXPECT_EQ(rows[1], Row({u"", u"B2", u"C2", u"D2", u"E2"}));
  EXPECT_EQ(rows[2], Row({u"", u"B3", u"C3", u"D3", u"E3"}));
}

TEST_F(XlsxReaderTest, ActiveSheetIsReadWhenItIsNotTheFirst) {
  SheetRows rows;
  ASSERT_TRUE(ReadDense(FixturePath("second_sheet_active.xlsx"), "x", 5, rows).ok());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], Row({u"1010101001", u"二号表", u"", u"", u""}));
}

// The expected texts are what a cell shows, not what the file stores: long values are rounded to
// six significant digits in exponent form, and formats such as percent or thousands separators are
// applied. The sizes are asserted equal before the loop, which indexes both lists with the same
// counter.
TEST_F(XlsxReaderTest, NumbersComeBackAsExcelDisplaysThem) {
  SheetRows rows;
  ASSERT_TRUE(ReadDense(FixturePath("numbers.xlsx"), "numbers", 1, rows).ok());
  const std::vector<std::u16string> expected = {
      u"1010101001", u"0.5",  u"1.23457E+11", u"1.2345E-07", u"1234.56789", u"12345678901",  u"1,235",
      u"2.68",       u"7",    u"TRUE",        u"-4",         u"25%",        u"1,234,567.89", u"0.000123457"};
  ASSERT_EQ(rows.size(), expected.size());
  // Both sides are turned into UTF-8 so that a mismatch prints as readable text, and the row
  // number given is the sheet's, counted from 1.
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(common::ToUtf8(rows[i][0]), common::ToUtf8(expected[i])) << "row " << i + 1;
}

TEST_F(XlsxReaderTest, CellKindsGiveTheirDisplayedText) {
  SheetRows rows;
  // The second row and its cells carry no r attribute, so their places come from counting: the row
  // after 1 is 2, and its four cells are A2 to D2. The empty third cell must still take up C2, or
  // the last string would land one column too early. E2 is not in the file and comes back as an
  // empty text.
  const std::string sheet =
      "<row r=\"1\">"
      "<c r=\"A1\" t=\"s\"><v>1</v></c>"                                     // rich text runs joined
      "<c r=\"B1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">  pad </t></is></c>"
      "<c r=\"C1\" t=\"str\"><f>A1&amp;\"x\"</f><v>cached</v></c>"           // formula: cached value
      "<c r=\"D1\"><f>1+1</f><v>2</v></c>"
      "<c r=\"E1\" t=\"e\"><v>#DIV/0!</v></c>"
      "<c r=\"F1\" t=\"s\"><v>99</v></c>"                                    // beyond E: never looked at
      "</row>"
      "<row><c t=\"b\"><v>0</v></c><c t=\"s\"><v>0</v></c><c/><c t=\"s\"><v>2</v></c></row>";
  // Shared strings are picked by position from 0. Item 1 joins its two runs to 名称 and leaves out
  // the phonetic hint in rPh; item 2 has the escape _x000D_, which reads as one carriage return.
  // With three items, index 99 in F1 would be an error if that cell were looked at.
  const std::string strings =
      "<si><t>first</t></si><si><r><t>名</t></r><r><rPr/><t>称</t></r><rPh><t>ミョウ</t></rPh></si>"
      "<si><t>line_x000D_break</t></si>";
  ASSERT_TRUE(ReadParts(MinimalWorkbook({sheet}, 0, strings), rows).ok());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], Row({u"名称", u"  pad ", u"cached", u"2", u"#DIV/0!"}));
  EXPECT_EQ(rows[1], Row({u"FALSE", u"first", u"", u"line\rbreak", u""}));
}

TEST_F(XlsxReaderTest, SheetWithoutUsedCellGivesNoRows) {
  // The stale row shows that a read without any used cell clears the result and does not just
  // leave it alone. A row element without cells does not count as used, even with a number of its
  // own.
  SheetRows rows = {{u"stale"}};
  ASSERT_TRUE(ReadParts(MinimalWorkbook({"<row r=\"3\"/>"}), rows).ok());
  EXPECT_TRUE(rows.empty());
}

TEST_F(XlsxReaderTest, MissingActiveTabFallsBackToFirstSheet) {
  SheetRows rows;
  // The second sheet has no cells, so picking it by mistake would give no rows and the size check
  // below would catch it.
  Parts parts = MinimalWorkbook({"<row><c t=\"inlineStr\"><is><t>one</t></is></c></row>", "<row/>"});
  // This workbook part has no bookViews element and so names no active tab; the reader has to
  // settle on the first sheet listed.
  parts = testing::Replace(parts, "xl/workbook.xml",
                           "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                           "<sheets><sheet name=\"a\" r:id=\"rId1\"/><sheet name=\"b\" r:id=\"rId2\"/></sheets></workbook>");
  ASSERT_TRUE(ReadParts(parts, rows).ok());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], u"one");
}

// Overwrites the uncompressed size of one entry in both zip headers.
std::string ForgeSize(std::string zip, const std::string& entry, std::uint32_t size) {
  // Zip numbers are little-endian. The bytes go through unsigned char first, because a plain char
  // of 0x80 or more could be negative and spoil the value. For xl/worksheets/sheet1.xml the two
  // length bytes are 18 00, which gives 24.
  auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(static_cast<unsigned char>(zip[at]) | (static_cast<unsigned char>(zip[at + 1]) << 8)); };
  // Writes the lowest byte first: 0xFFFFFF00 is stored as 00 FF FF FF. The bytes are overwritten
  // in place, so the archive keeps its length and its other offsets stay right.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // The longer of the two headers has 46 fixed bytes before the name, so stopping there keeps each
  // indexed byte inside the string. A plain scan for the signatures is enough for the tiny
  // archives built here.
  for (std::size_t at = 0; at + 46 < zip.size(); ++at) {
    // Local header: name length at 26, name at 30, uncompressed size at 22. Comparing the length
    // as well keeps an entry whose name merely begins with the wanted one from matching.
    if (zip.compare(at, 4, "PK\x03\x04") == 0 && zip.compare(at + 30, entry.size(), entry) == 0 && u16(at + 26) == entry.size())
      put32(at + 22, size);
    // The central directory repeats the size at other offsets: name length at 28, name at 46, size
    // at 24. Both copies are changed so that they agree, and the test does not fail merely because
    // the two headers contradict each other.
    if (zip.compare(at, 4, "PK\x01\x02") == 0 && zip.compare(at + 46, entry.size(), entry) == 0 && u16(at + 28) == entry.size())
      put32(at + 24, size);
  }
  return zip;
}

TEST_F(XlsxReaderTest, BadWorkbooksGiveAClearFailure) {
  // The starting point is a workbook that reads well, with one shared string. The cases below
  // damage it in one respect at a time, so the status seen can be put down to that damage.
  const Parts good = MinimalWorkbook({"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"}, 0, "<si><t>x</t></si>");
  const std::string sheet = "xl/worksheets/sheet1.xml";
  // Swaps in new rows but keeps the shared strings, which hold a single item. Index 0 is therefore
  // the last valid one, and index 1 is already past the end.
  auto withSheet = [&](const std::string& data) {
    return testing::Replace(good, sheet, "<worksheet><sheetData>" + data + "</sheetData></worksheet>");
  };
  // The bounds are tried one step beyond: 1048577 is one row more than the 1048576 of a sheet, and
  // XFE is column 16385 where XFD is 16384. The row number 4294967297 is 2^32 + 1, which would
  // come out as a harmless looking 1 if it were cut to 32 bits.
  struct Case {
    const char* name;
    Parts parts;
    // A package that lacks the workbook part is not a workbook at all; one that has it but is
    // broken further in is malformed. The cases keep these two answers apart.
    WorkbookError error;
  } cases[] = {
      {"no workbook part", testing::Without(testing::Without(good, "xl/workbook.xml"), "_rels/.rels"), WorkbookError::kNotWorkbook},
      {"missing sheet part", testing::Without(good, sheet), WorkbookError::kMalformed},
      {"missing workbook relationships", testing::Without(good, "xl/_rels/workbook.xml.rels"), WorkbookError::kMalformed},
      {"malformed sheet xml", testing::Replace(good, sheet, "<worksheet><sheetData><row>"), WorkbookError::kMalformed},
      {"malformed workbook xml", testing::Replace(good, "xl/workbook.xml", "<workbook><sheets>"), WorkbookError::kMalformed},
      {"shared string index past the end", withSheet("<row><c t=\"s\"><v>1</v></c></row>"), WorkbookError::kMalformed},
      {"negative shared string index", withSheet("<row><c t=\"s\"><v>-1</v></c></row>"), WorkbookError::kMalformed},
      {"huge shared string index", withSheet("<row><c t=\"s\"><v>99999999999999999999999</v></c></row>"), WorkbookError::kMalformed},
      {"row past the sheet", withSheet("<row><c r=\"A1048577\"/></row>"), WorkbookError::kMalformed},
      {"column past XFD", withSheet("<row><c r=\"XFE1\"/></row>"), WorkbookError::kMalformed},
      {"four-letter column", withSheet("<row><c r=\"AAAA1\"/></row>"), WorkbookError::kMalformed},
      {"reference without row", withSheet("<row><c r=\"B\"/></row>"), WorkbookError::kMalformed},
      {"row number zero", withSheet("<row r=\"0\"><c/></row>"), WorkbookError::kMalformed},
      {"row number huge", withSheet("<row r=\"4294967297\"><c/></row>"), WorkbookError::kMalformed},
      {"number that is not one", withSheet("<row><c><v>12abc</v></c></row>"), WorkbookError::kMalformed},
      {"sheet target outside the package",
       testing::Replace(good, "xl/_rels/workbook.xml.rels",
                        "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"../../../etc/passwd\"/></Relationships>"),
       WorkbookError::kMalformed},
      {"no sheets", testing::Replace(good, "xl/workbook.xml", "<workbook><sheets/></workbook>"), WorkbookError::kMalformed},
      {"cells past XFD without references", withSheet("<row>" + std::string(16385 * 4, ' ').replace(0, 0, "") + [] {
         // These cells have no reference, so the limit has to hold for counted columns as well:
         // the 16385th cell lands one past XFD. Five columns are asked for, yet the error is still
         // expected.
         std::string cells;
         for (int i = 0; i < 16385; ++i) cells += "<c/>";
         return cells;
       }() + "</row>"), WorkbookError::kMalformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting with a row of its own content makes the emptiness check below mean something; an
    // empty start would pass even if the result were never touched.
    SheetRows rows = {{u"keep"}};
    WorkbookStatus status = ReadParts(c.parts, rows);
    EXPECT_EQ(status.code, c.error);
    // The message must carry the file's name, because it is what the user gets to see.
    EXPECT_NE(common::ToUtf8(status.message).find("book.xlsx"), std::string::npos) << common::ToUtf8(status.message);
    EXPECT_TRUE(rows.empty());
  }
}

TEST_F(XlsxReaderTest, RowsComeBackSparseWithTheirNumbers) {
  TableRows table;
  // The rows are listed out of order, 3 after 9, and must come back sorted by number. Row 2 has
  // just an empty cell, so it gets no entry in the table but still sets the start of the used
  // range to 2. Z9 lies beyond the three columns asked for and is dropped.
  testing::WriteZip(Scratch("book.xlsx"),
                    MinimalWorkbook({"<row r=\"2\"><c r=\"B2\"/></row>"
                                     "<row r=\"4\"><c r=\"C4\" t=\"inlineStr\"><is><t>x</t></is></c></row>"
                                     "<row r=\"9\"><c r=\"A9\"><v>7</v></c><c r=\"Z9\"><v>1</v></c></row>"
                                     "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>late</t></is></c></row>"}));
  ASSERT_TRUE(ReadXlsxActiveSheet(Scratch("book.xlsx"), "book.xlsx", 3, table).ok());
  ASSERT_EQ(table.rows.size(), 3u);
  EXPECT_EQ(table.rows[0].number, 3);
  EXPECT_EQ(table.Texts(0), Row({u"late", u"", u""}));
  EXPECT_EQ(table.rows[1].number, 4);
  EXPECT_EQ(table.Texts(1), Row({u"", u"", u"x"}));
  EXPECT_EQ(table.rows[2].number, 9);
  EXPECT_EQ(table.Texts(2), Row({u"7", u"", u""}));
  EXPECT_EQ(table.firstUsedRow, 2);
  EXPECT_EQ(table.lastUsedRow, 9);
}

// A cell may hold at most Excel's own 32,767 characters, counted as the
// cell shows them (an _xHHHH_ escape is one), whether its text is shared,
// inline or a formula's cached string; both parsers alike.
TEST_F(XlsxReaderTest, CellsOverExcelsLimitAreRefusedNamingFileSheetAndCell) {
  // Filled with ASCII, one byte to a character, so the limit in characters can be met exactly; one
  // more letter goes over it.
  const std::string atLimit(kMaxCellChars, 'x');
  std::string escapes;  // 32,767 characters written in 7 bytes each
  for (std::size_t i = 0; i < kMaxCellChars; ++i) escapes += "_x000D_";
  // Item 0 sits at the limit and item 1 is one over. Item 2 has two runs that are each within the
  // limit and exceed it by one when joined. Item 3 is short and stands in a cell before the bad
  // one, to show that the message names the cell at fault and not the first of the row.
  const std::string sharedItems = "<si><t>" + atLimit + "</t></si><si><t>" + atLimit + "y</t></si>" +
                                  "<si><r><t>" + atLimit + "</t></r><r><t>z</t></r></si><si><t>short</t></si>";
  auto inlineCell = [](const std::string& ref, const std::string& text) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
  };
  struct Case {
    const char* edge;
    std::string sheetData;
    // An over-long shared string is no error in itself: it is refused where a cell within the
    // columns shows it. That is why the case with F1 expects a normal read although item 1 is too
    // long.
    std::string tooLongCell;  // empty: read
  } cases[] = {
      {"shared string at the limit", "<row r=\"7\"><c r=\"B7\" t=\"s\"><v>0</v></c></row>", ""},
      {"shared string one over", "<row r=\"7\"><c r=\"A7\" t=\"s\"><v>3</v></c><c r=\"B7\" t=\"s\"><v>1</v></c></row>", "B7"},
      {"rich text runs together over", "<row r=\"2\"><c r=\"E2\" t=\"s\"><v>2</v></c></row>", "E2"},
      {"long shared string used only beyond the columns", "<row r=\"1\"><c r=\"F1\" t=\"s\"><v>1</v></c></row>", ""},
      {"inline string at the limit", "<row r=\"3\">" + inlineCell("C3", atLimit) + "</row>", ""},
      {"inline string one over", "<row r=\"3\">" + inlineCell("C3", atLimit + "x") + "</row>", "C3"},
      {"escapes count as one character", "<row r=\"4\">" + inlineCell("A4", escapes) + "</row>", ""},
      {"escapes one over", "<row r=\"4\">" + inlineCell("A4", escapes + "x") + "</row>", "A4"},
      {"formula text one over", "<row r=\"9\"><c r=\"D9\" t=\"str\"><f>A1</f><v>" + atLimit + "x</v></c></row>", "D9"},
  };
  for (bool streamingOnly : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.edge) + (streamingOnly ? ", streaming" : ", batches"));
      testing::WriteZip(Scratch("book.xlsx"), MinimalWorkbook({c.sheetData}, 0, sharedItems));
      XlsxReadOptions options;
      options.streamingOnly = streamingOnly;
      // A batch of 64 bytes is far smaller than these texts, so a single cell already runs past
      // the size asked for.
      options.batchBytes = 64;
      TableRows table;
      // Left over from an earlier read, as it were: a refused workbook must leave the table
      // without rows, not with the old ones.
      table.AddRow(1, 1, {u"stale"});
      WorkbookStatus status = ReadXlsxActiveSheet(Scratch("book.xlsx"), "book.xlsx", 5, table, options);
      if (c.tooLongCell.empty()) {
        EXPECT_TRUE(status.ok()) << common::ToUtf8(status.message);
        continue;
      }
      EXPECT_EQ(status.code, WorkbookError::kCellTooLong);
      // The whole sentence is compared, so the file, the sheet and the cell must all be right, and
      // both parsers must word it alike.
      EXPECT_EQ(common::ToUtf8(status.message),
                "工作簿“book.xlsx”无法读取：工作表“S1”的 " + c.tooLongCell + "：单元格内容超过 32767 个字符。");
      EXPECT_TRUE(table.rows.empty());
    }
  }
}

// The cells' text is counted while the sheet is read and the table refused
// once it is over the limit (made small here), with the file and the limit.
TEST_F(XlsxReaderTest, TableOverItsTextLimitIsRefusedWhileReading) {
  std::string rows;
  // Three kinds of cell stand in each row, so shared, inline and number texts all have to be
  // counted.
  for (int r = 1; r <= 100; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>0</v></c>" +
            "<c r=\"B" + std::to_string(r) + "\" t=\"inlineStr\"><is><t>名称</t></is></c><c r=\"C" +
            std::to_string(r) + "\"><v>12</v></c></row>";
  testing::WriteZip(Scratch("book.xlsx"), MinimalWorkbook({rows}, 0, "<si><t>1010101001</t></si>"));
  // The text 名称 takes three bytes for each of its two characters, so a row counts 10 + 6 + 2 = 18
  // bytes and the table 1800. The shared string counts again in each cell that shows it; counted
  // once, the table would come to 810 bytes and the case with a limit of 1799 would read.
  const std::size_t rowBytes = 10 + 6 + 2;  // as UTF-8
  struct Case {
    const char* edge;
    std::size_t limit;
    bool read;
  } cases[] = {
      {"exactly the table", 100 * rowBytes, true},
      {"one byte short", 100 * rowBytes - 1, false},
      {"a tenth of it", 10 * rowBytes, false},
  };
  for (bool streamingOnly : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.edge) + (streamingOnly ? ", streaming" : ", batches"));
      XlsxReadOptions options;
      options.streamingOnly = streamingOnly;
      options.batchBytes = 256;
      options.limits.maxTableTextBytes = c.limit;
      TableRows table;
      WorkbookStatus status = ReadXlsxActiveSheet(Scratch("book.xlsx"), "book.xlsx", 5, table, options);
      if (c.read) {
        EXPECT_TRUE(status.ok()) << common::ToUtf8(status.message);
        // Exactly at the limit the table is still read in full; the refusal starts one byte beyond
        // it.
        EXPECT_EQ(table.rows.size(), 100u);
        continue;
      }
      EXPECT_EQ(status.code, WorkbookError::kTableTooLarge);
      // The message gives the limit in force, here 1799 or 180, and not the size the table would
      // have had.
      EXPECT_EQ(common::ToUtf8(status.message), "工作簿“book.xlsx”无法读取：表格过大（单元格文字合计超过 " +
                                                 std::to_string(c.limit) + " 字节）。");
      EXPECT_TRUE(table.rows.empty());
    }
  }
}

// A shared string is stored once, however many cells show it: each of those
// cells holds the same TextRef, and the table's text is the strings' text,
// not a copy per cell. Texts of other kinds are the cell's own.
TEST_F(XlsxReaderTest, SharedStringIsStoredOnceForEveryCellThatShowsIt) {
  // Two thousand characters make a copy expensive enough to notice: stored in each of the 3000
  // rows it would take about 12 MB. The inline texts i1 to i3000 come to 13,893 characters in all,
  // some 28 KB at two bytes each, which leaves ample room below the bound checked at the end.
  const std::string longText(2000, 'm');
  std::string rows;
  constexpr int kRows = 3000;
  for (int r = 1; r <= kRows; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\"><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c>" +
            "<c t=\"inlineStr\"><is><t>i" + std::to_string(r) + "</t></is></c></row>";
  testing::WriteZip(Scratch("book.xlsx"),
                    MinimalWorkbook({rows}, 0, "<si><t>" + longText + "</t></si><si><r><t>255.</t></r><r><t>0.0.0</t></r></si>"));
  for (bool streamingOnly : {false, true}) {
    SCOPED_TRACE(streamingOnly ? "streaming" : "batches");
    XlsxReadOptions options;
    options.streamingOnly = streamingOnly;
    TableRows table;
    ASSERT_TRUE(ReadXlsxActiveSheet(Scratch("book.xlsx"), "book.xlsx", 3, table, options).ok());
    ASSERT_EQ(table.rows.size(), static_cast<std::size_t>(kRows));
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      // ASSERT is used for the texts so that a wrong table stops at its first bad row and does not
      // print thousands of long strings.
      ASSERT_EQ(table.Cell(r, 0), std::u16string(longText.begin(), longText.end())) << r;
      ASSERT_EQ(table.Cell(r, 1), u"255.0.0.0") << r;
      ASSERT_EQ(table.Cell(r, 2), common::FromUtf8("i" + std::to_string(r + 1))) << r;
      // Equal offsets mean that both cells point at the same stored text. Comparing the texts
      // alone would not tell one shared copy from two equal ones.
      EXPECT_EQ(table.CellRefs(r)[0].offset, table.CellRefs(0)[0].offset);
      EXPECT_EQ(table.CellRefs(r)[1].offset, table.CellRefs(0)[1].offset);
    }
    // A copy per cell would be 3000 × 4 KB.
    EXPECT_LT(table.text.BytesHeld(), std::size_t{256} << 10);
  }
}

// Runs body in a fresh process (this test again, alone) whose address space
// may grow by only extraBytes beyond what it has at the call; gives the
// child's exit status (0: body returned true). A fresh process, because free
// heap left by earlier tests would serve allocations beyond the limit.
int UnderMemoryLimit(std::size_t extraBytes, const std::function<bool()>& body) {
  // In the child the variable is set, so this branch is taken and does not return. The child has
  // run the test from its start to get here, building the workbook again, and leaves at the first
  // call; a test can therefore make one such call, and body does not run in the parent.
  if (std::getenv("WORKBOOK_MEMORY_LIMITED") != nullptr) {
    // The first field of statm is the size of the whole address space in pages, the same measure
    // that RLIMIT_AS limits.
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    rlimit limit{};
    // The cap is what is mapped now plus extraBytes, so the program itself, its libraries and the
    // test's preparation do not eat into the allowance.
    limit.rlim_cur = limit.rlim_max = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + extraBytes;
    ::setrlimit(RLIMIT_AS, &limit);
    // _exit does not write out stdio buffers, so output so far is flushed before body runs.
    // Leaving this way also skips the rest of the test and gtest's own summary, and the exit
    // status carries nothing but body's answer.
    std::fflush(nullptr);
    ::_exit(body() ? 0 : 1);
  }
  // The filter names the running test in full, so the child runs that one test and no other.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  test_support::ChildOptions options;
  // The link is resolved to the path of this very binary, which works whatever the current
  // directory or the name it was started by.
  options.argv = {std::filesystem::read_symlink("/proc/self/exe").string(), filter};
  options.environment = {"WORKBOOK_MEMORY_LIMITED=1"};
  const test_support::ChildRun run = test_support::RunChild(std::move(options));
  if (!run.started) return -1;
  // A negative exit code is taken to mean that a signal ended the child. It is reported the way a
  // shell does, so an abort, signal 6, gives 134 and cannot be mistaken for a body that returned
  // false, which gives 1.
  const int status = run.exitCode >= 0 ? run.exitCode : 128 + run.signal;
  // The child's output is passed on when it failed, since the parent otherwise has just a number
  // to show.
  if (status != 0) std::cout << run.out << run.err;
  return status;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// This has to be a macro: GTEST_SKIP returns from the function it stands in, and that must be the
// test's own body.
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "the sanitizer reserves more address space than the limit"
#else
// An expression that does nothing, so the semicolon after the macro is still correct.
#define SKIP_UNDER_SANITIZER() (void)0
#endif

// The tests run under a memory limit (their suite is kept out of the
// sanitized runs, whose shadow memory the limit cannot hold).
using XlsxReaderMemoryTest = XlsxReaderTest;

// The attack of a few megabytes: one shared string of 16 MB used by a
// million cells. It is refused at the first cell, in a fraction of the
// memory a copy per cell would take (gigabytes).
TEST_F(XlsxReaderMemoryTest, OneHugeSharedStringInAMillionCellsIsRefusedInLittleMemory) {
  SKIP_UNDER_SANITIZER();
  std::string rows;
  // Setting the space aside up front keeps the string from being copied over and over while a
  // million cells are appended.
  rows.reserve(200000 * 90);
  for (int r = 0; r < 200000; ++r) {
    rows += "<row>";
    for (int c = 0; c < 5; ++c) rows += "<c t=\"s\"><v>0</v></c>";
    rows += "</row>";
  }
  testing::WriteZip(Scratch("bomb.xlsx"), MinimalWorkbook({rows}, 0, "<si><t>" + std::string(16u << 20, 'x') + "</t></si>"));
  // Gives the large buffer back before the memory limit is set, so that the reader has to manage
  // with its own allowance.
  rows = std::string();
  const std::string path = Scratch("bomb.xlsx");
  // The allowance is 200 MB, enough to inflate the parts but not to hold a copy of the text for
  // even a hundred cells. The message has to name A1, which shows that the reader stopped at the
  // first cell.
  EXPECT_EQ(UnderMemoryLimit(200u << 20, [&] {
              TableRows table;
              WorkbookStatus status = ReadXlsxActiveSheet(path, "bomb.xlsx", 5, table);
              return status.code == WorkbookError::kCellTooLong && table.rows.empty() &&
                     common::ToUtf8(status.message).find("工作表“S1”的 A1：单元格内容超过 32767 个字符") != std::string::npos;
            }),
            0);
}

// A small file of millions of empty cells, declaring the whole sheet as its
// dimension: memory follows the cells that hold data, so it reads in little.
TEST_F(XlsxReaderMemoryTest, MillionsOfEmptyCellsReadInLittleMemory) {
  SKIP_UNDER_SANITIZER();
  std::string rows;
  std::string cells;
  // 4000 cells in each of 1000 rows make four million, in about 16 MB of XML that compresses to
  // very little.
  for (int c = 0; c < 4000; ++c) cells += "<c/>";
  for (int r = 0; r < 1000; ++r) rows += "<row>" + cells + "</row>";
  Parts parts = MinimalWorkbook({rows});
  // The declared dimension covers 1048576 × 16384 cells, over 17 thousand million. A reader that
  // reserved room by it would run out at once, so it can be no more than a hint.
  parts = testing::Replace(parts, "xl/worksheets/sheet1.xml",
                           "<worksheet><dimension ref=\"A1:XFD1048576\"/><sheetData>" + rows + "</sheetData></worksheet>");
  testing::WriteZip(Scratch("empty_cells.xlsx"), parts);
  const std::string path = Scratch("empty_cells.xlsx");
  // Empty cells still count as used: no row is kept, yet the last used row is 1000, reached by
  // counting rows that have no number.
  EXPECT_EQ(UnderMemoryLimit(48u << 20, [&] {
              TableRows table;
              return ReadXlsxActiveSheet(path, "empty_cells.xlsx", 5, table).ok() && table.rows.empty() &&
                     table.lastUsedRow == 1000;
            }),
            0);
}

// Running out of memory while reading is a failure with a message, never
// the end of the program.
TEST_F(XlsxReaderMemoryTest, RunningOutOfMemoryIsAClearFailure) {
  SKIP_UNDER_SANITIZER();
  // Each row's name its own 100 characters: a table of about 60 MB, as lean
  // as cells are kept.
  const std::string name(100, 'n');
  std::string rows;
  for (int r = 0; r < 250000; ++r)
    rows += "<row><c t=\"inlineStr\"><is><t>" + name + "</t></is></c><c><v>1</v></c><c><v>2</v></c></row>";
  testing::WriteZip(Scratch("many.xlsx"), MinimalWorkbook({rows}));
  const std::string path = Scratch("many.xlsx");
  // 24 MB is less than the finished table needs, so an allocation must fail part way through. The
  // child ends with 0 only if the reader turned that into a status and returned; an exception or
  // abort would show as another value.
  EXPECT_EQ(UnderMemoryLimit(24u << 20, [&] {
              TableRows table;
              WorkbookStatus status = ReadXlsxActiveSheet(path, "many.xlsx", 5, table);
              return status.code == WorkbookError::kTooLarge &&
                     common::ToUtf8(status.message).find("“many.xlsx”") != std::string::npos && table.rows.empty();
            }),
            0);
}

// The path and the name to show are separate arguments, and the message uses the name. A file that
// is there but is no zip gives a different code from one that is not there.
TEST_F(XlsxReaderTest, FileThatIsNotAZipOrMissingIsNamed) {
  SheetRows rows;
  testing::WriteFile(Scratch("text.xlsx"), "just some text, not a workbook");
  EXPECT_EQ(ReadDense(Scratch("text.xlsx"), "text.xlsx", 5, rows).code, WorkbookError::kNotWorkbook);
  WorkbookStatus missing = ReadDense(Scratch("gone.xlsx"), "gone.xlsx", 5, rows);
  EXPECT_EQ(missing.code, WorkbookError::kFileMissing);
  EXPECT_EQ(common::ToUtf8(missing.message), "找不到文件“gone.xlsx”。");
}

TEST_F(XlsxReaderTest, ZipBombIsRefusedBeforeInflating) {
  testing::WriteZip(Scratch("good.xlsx"), MinimalWorkbook({"<row><c t=\"inlineStr\"><is><t>x</t></is></c></row>"}));
  const std::string good = testing::ReadFile(Scratch("good.xlsx"));
  SheetRows rows;
  // The size claimed is 256 bytes short of 4 GB. It stays clear of 0xFFFFFFFF, which in a zip
  // header means that the real size is stored elsewhere, and so it is taken at its word.
  testing::WriteFile(Scratch("bomb.xlsx"), ForgeSize(good, "xl/worksheets/sheet1.xml", 0xFFFFFF00u));
  EXPECT_EQ(ReadDense(Scratch("bomb.xlsx"), "bomb.xlsx", 5, rows).code, WorkbookError::kTooLarge);
  // Declaring less than it inflates to is the same attack, caught while reading.
  testing::WriteFile(Scratch("short.xlsx"), ForgeSize(good, "xl/worksheets/sheet1.xml", 10));
  // Here the claim is 10 bytes for a longer part. The exact code is left open; what counts is that
  // the read fails and no rows come out.
  WorkbookStatus status = ReadDense(Scratch("short.xlsx"), "short.xlsx", 5, rows);
  EXPECT_FALSE(status.ok());
  EXPECT_TRUE(rows.empty());
}

TEST_F(XlsxReaderTest, EveryTruncationFailsCleanly) {
  testing::WriteZip(Scratch("good.xlsx"),
                    MinimalWorkbook({"<row><c t=\"s\"><v>0</v></c><c><v>1.5</v></c></row>"}, 0, "<si><t>x</t></si>"));
  const std::string good = testing::ReadFile(Scratch("good.xlsx"));
  // Tries each proper prefix, from the empty file to the one lacking its last byte. A zip ends
  // with the record that leads to its directory, so any cut damages at least that, and none of the
  // prefixes may pass as a workbook.
  for (std::size_t n = 0; n < good.size(); ++n) {
    testing::WriteFile(Scratch("cut.xlsx"), good.substr(0, n));
    SheetRows rows;
    WorkbookStatus status = ReadDense(Scratch("cut.xlsx"), "cut.xlsx", 5, rows);
    EXPECT_FALSE(status.ok()) << "truncated to " << n;
    // A failure without a message would leave the user with nothing to go by.
    EXPECT_FALSE(status.message.empty());
  }
}

}  // namespace
}  // namespace workbook
