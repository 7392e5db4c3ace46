/*
 * Parses CSV text into device tables and checks the cells, the error texts and what is left in the
 * table after a failure. Most tests hand bytes straight to ParseCsvTable; the last goes through
 * ReadCsvTable, which puts the file's path in front of the same messages. A record holds up to
 * five fields, and the table adds a row number of its own in column 0.
 */
#include "tabrix/table/csv_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tabrix/table/text_codec.h"
#include "tests/support/scratch_folder.h"

namespace tabrix {
namespace {

// Includes column 0, so the expected rows below start with the row number that the parser gave
// them.
std::vector<std::vector<std::string>> Cells(const DeviceTable& table) {
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < table.RowCount(); ++r) {
    rows.emplace_back();
    for (int c = 0; c < kDeviceColumnCount; ++c) rows.back().push_back(ToUtf8(table.CellText(r, c)));
  }
  return rows;
}

TEST(CsvTableTest, ReadsRecordsIntoNumberedRows) {
  struct Case {
    const char* edge;
    std::string bytes;
    std::vector<std::vector<std::string>> rows;
  };
  // Short records are filled up with empty cells. Blank lines give no row and use up no number,
  // while a quoted empty field does make a row. "1,2,3,4,5,," has seven fields, but the two beyond
  // the fifth are empty and are dropped. The byte order mark is a literal of its own because a hex
  // escape would otherwise swallow the digits after it.
  const std::vector<Case> cases = {
      {"bom, crlf, chinese",
       "\xEF\xBB\xBF" "1000000001,一号门,192.168.1.10,255.255.255.0,192.168.1.1\r\n"
       "1000000002,,192.168.1.20,255.255.255.0,192.168.1.1\r\n",
       {{"1", "1000000001", "一号门", "192.168.1.10", "255.255.255.0", "192.168.1.1"},
        {"2", "1000000002", "", "192.168.1.20", "255.255.255.0", "192.168.1.1"}}},
      {"lf, no final line end, short record",
       "1,a\n2,b,c,d,e", {{"1", "1", "a", "", "", ""}, {"2", "2", "b", "c", "d", "e"}}},
      {"quoted comma, quote, line break",
       "\"1,0\",\"say \"\"hi\"\"\",\"two\r\nlines\",\"\",x\r\n",
       {{"1", "1,0", "say \"hi\"", "two\r\nlines", "", "x"}}},
      {"blank lines skipped, spaces kept",
       "\r\n a ,b\r\n\r\n\n", {{"1", " a ", "b", "", "", ""}}},
      {"trailing empty fields allowed", "1,2,3,4,5,,\n", {{"1", "1", "2", "3", "4", "5"}}},
      {"empty quoted field is a record", "\"\"\n", {{"1", "", "", "", "", ""}}},
      {"empty file", "", {}},
      {"bom only", "\xEF\xBB\xBF", {}},
  };
  for (const Case& c : cases) {
    DeviceTable table;
    std::string error;
    ASSERT_TRUE(ParseCsvTable(c.bytes, table, error)) << c.edge << ": " << error;
    EXPECT_EQ(Cells(table), c.rows) << c.edge;
    EXPECT_EQ(table.ColumnCount(), 6) << c.edge;
  }
}

TEST(CsvTableTest, MalformedInputGivesLineAndReasonAndKeepsTable) {
  struct Case {
    std::string bytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"1,2\n\"open,3\n4\n", "line 2: quoted field has no closing quote"},
      {"1,2\n3,ab\"c\n", "line 2: quote inside an unquoted field (quote the whole field and double the quote)"},
      {"\"a\"b,2\n", "line 1: text after the closing quote of a field"},
      {"1,2,3,4,5,6\n", "line 1: 6 fields, at most 5 expected (编号, 名称, IP, mask, gateway)"},
      {"\"x\ny\",2\n1,2,3,4,5,6\n", "line 3: 6 fields, at most 5 expected (编号, 名称, IP, mask, gateway)"},
      {"1\n2\n\xC0\xAF\n", "line 3: not valid UTF-8 text (save the table as CSV UTF-8)"},
      {"1,\xE4\xB8\n", "line 1: not valid UTF-8 text (save the table as CSV UTF-8)"},
      {"\xED\xA0\x80\n", "line 1: not valid UTF-8 text (save the table as CSV UTF-8)"},
  };
  for (const Case& c : cases) {
    DeviceTable table;
    // Puts a known cell in place, so a parser that clears or fills the table before it has
    // accepted the whole input is caught.
    table.InsertRow(0, u"1");
    table.SetCellText(0, 1, u"keep");
    std::string error;
    EXPECT_FALSE(ParseCsvTable(c.bytes, table, error)) << c.bytes;
    EXPECT_EQ(error, c.error) << c.bytes;
    EXPECT_EQ(table.CellText(0, 1), u"keep") << c.bytes;
  }
}

TEST(CsvTableTest, EveryTruncationParsesOrFailsCleanly) {
  const std::string full =
      "\xEF\xBB\xBF\"1,0\",\"门\"\"口\",\"a\r\nb\",4\r\n1000000002,一号,192.168.1.20,255.255.255.0,1\r\n";
  // Runs from the empty input to the full text, so cuts fall inside the byte order mark, a Chinese
  // character, a doubled quote and a CRLF. Some prefixes are valid CSV; a failure has to come with
  // a message.
  for (std::size_t n = 0; n <= full.size(); ++n) {
    DeviceTable table;
    std::string error;
    if (!ParseCsvTable(full.substr(0, n), table, error)) {
      EXPECT_FALSE(error.empty()) << n;
    }
  }
}

TEST(CsvTableTest, FileErrorsNameTheFile) {
  DeviceTable table;
  std::string error;
  EXPECT_FALSE(ReadCsvTable("/nonexistent/t.csv", table, error));
  EXPECT_EQ(error, "/nonexistent/t.csv: No such file or directory");

  const test_support::ScratchFolder scratch;
  const std::string path = scratch.Path("csv_table_test.csv").string();
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // read.
  std::ofstream(path, std::ios::binary) << "\"never closed\n";
  EXPECT_FALSE(ReadCsvTable(path, table, error));
  EXPECT_EQ(error, path + ": line 1: quoted field has no closing quote");
  std::ofstream(path, std::ios::binary) << "1000000001,n,1.2.3.4,255.0.0.0,1.0.0.1\n";
  // The same table is used after two failed reads, and the count of 1 shows that they left no rows
  // behind.
  EXPECT_TRUE(ReadCsvTable(path, table, error));
  EXPECT_EQ(table.RowCount(), 1);
}

}  // namespace
}  // namespace tabrix
