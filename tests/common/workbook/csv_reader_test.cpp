/*
 * Feeds byte strings to ParseCsv and compares the rows, the error text and what is left in the
 * table. The first test fixes how row numbers and line numbers are counted; the others cover input
 * that is refused: text that is not valid, cells that are too long and tables with too much text.
 * In the case tables an expected error names the line, and for a long cell also the cell itself.
 */
#include "common/workbook/csv_reader.h"

#include <gtest/gtest.h>

#include "common/platform/utf8_text.h"

namespace workbook {
namespace {

struct Row {
  int number;
  int line;
  std::vector<std::string> cells;
  bool operator==(const Row&) const = default;
};

// Flattens a TableRows into comparable values, taking the cell texts through Texts and turning
// them into UTF-8 so that failures print readably.
std::vector<Row> Rows(const TableRows& table) {
  std::vector<Row> rows;
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    rows.push_back({table.rows[i].number, table.rows[i].line, {}});
    for (const std::u16string& c : table.Texts(i)) rows.back().cells.push_back(common::ToUtf8(c));
  }
  return rows;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Row.
void PrintTo(const Row& r, std::ostream* os) {
  *os << "{" << r.number << "," << r.line << ",";
  for (const std::string& c : r.cells) *os << "[" << c << "]";
  *os << "}";
}

// Blank lines are rows of the file as a spreadsheet shows them: they count in
// the numbers without being handed back; a quoted line break does not.
TEST(CsvReaderTest, RowsKeepTheirNumberInTheFileAndEveryField) {
  TableRows table;
  std::string error;
  ASSERT_TRUE(ParseCsv("\xEF\xBB\xBF" "a,b\r\n\r\n\"x\ny\",2,3,4,5,6,7\n\nlast", table, error)) << error;
  const std::vector<Row> expected = {
      {1, 1, {"a", "b"}},
      {3, 3, {"x\ny", "2", "3", "4", "5", "6", "7"}},
      {5, 6, {"last"}},
  };
  EXPECT_EQ(Rows(table), expected);
  EXPECT_EQ(table.firstUsedRow, 1);
  EXPECT_EQ(table.lastUsedRow, 5);
}

TEST(CsvReaderTest, TextThatIsNoTextTableIsRefusedWithItsLine) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"NUL in a field", std::string("1,a\n2,b\0c\n", 10), "line 2: NUL character, not text (save the table as CSV UTF-8)"},
      {"NUL in a quoted field", std::string("\"a\0\"\n", 5), "line 1: NUL character, not text (save the table as CSV UTF-8)"},
      {"NUL after a BOM", std::string("\xEF\xBB\xBF\0", 4), "line 1: NUL character, not text (save the table as CSV UTF-8)"},
      {"invalid UTF-8", "1\n\xFF\n", "line 2: not valid UTF-8 text (save the table as CSV UTF-8)"},
      {"unclosed quote", "1\n\"a\n", "line 2: quoted field has no closing quote"},
  };
  for (const Case& c : cases) {
    TableRows table;
    // A row put in beforehand shows that a failed parse neither clears the table nor adds to it.
    table.AddRow(1, 1, {u"keep"});
    std::string error;
    EXPECT_FALSE(ParseCsv(c.bytes, table, error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(table.rows.size(), 1u) << c.name;
  }
}

// Excel's own limit for a cell, counted in UTF-16 units: a character
// outside the BMP counts twice, a Chinese character (three bytes) once.
TEST(CsvReaderTest, FieldsOverTheCellLimitAreRefusedNamingTheCell) {
  const std::string atLimit(kMaxCellChars, 'x');
  std::string chinese;
  for (std::size_t i = 0; i < kMaxCellChars; ++i) chinese += "名";
  std::string pairs;
  // Two units per character cannot hit the odd limit of 32767 exactly: 16383 characters make 32766
  // units, and one more makes 32768.
  for (std::size_t i = 0; i < kMaxCellChars / 2; ++i) pairs += "\xF0\x9F\x98\x80";  // U+1F600, two units
  struct Case {
    const char* edge;
    std::string bytes;
    std::string error;  // empty: read
  } cases[] = {
      {"exactly the limit", "a,b\n1," + atLimit + "\n", ""},
      {"one over", "a,b\n1," + atLimit + "x\n", "line 2: cell B2: 单元格内容超过 32767 个字符"},
      {"one over, quoted, last record", "a\n\n\"" + atLimit + "y\"", "line 3: cell A3: 单元格内容超过 32767 个字符"},
      {"Chinese at the limit", chinese + "\n", ""},
      {"Chinese one over", "1,2,3," + chinese + "名\n", "line 1: cell D1: 单元格内容超过 32767 个字符"},
      {"surrogate pairs at the limit minus one", pairs + "\n", ""},
      {"surrogate pairs one over", pairs + "\xF0\x9F\x98\x80\n", "line 1: cell A1: 单元格内容超过 32767 个字符"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    TableRows table;
    std::string error;
    // An empty expected error also means that the parse must succeed.
    EXPECT_EQ(ParseCsv(c.bytes, table, error), c.error.empty());
    EXPECT_EQ(error, c.error);
  }
}

// Counted while reading: the table is refused as soon as its text is over
// the limit, never built whole first.
TEST(CsvReaderTest, TableOverItsTextLimitIsRefused) {
  TableLimits limits;
  // Only cell text counts, not commas, quotes or line ends: 12345, 678 and 90 make 5 + 3 + 2 = 10
  // bytes, while 名称 twice makes 12.
  limits.maxTableTextBytes = 10;
  struct Case {
    const char* edge;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"exactly the limit", "12345,\n\"678\",90\n", ""},
      {"one byte over", "12345,\n678,90,1\n", "line 2: 表格过大（单元格文字合计超过 10 字节）"},
      {"multi-byte text counts its bytes", "名称,名称\n", "line 1: 表格过大（单元格文字合计超过 10 字节）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    TableRows table;
    std::string error;
    EXPECT_EQ(ParseCsv(c.bytes, table, error, limits), c.error.empty());
    EXPECT_EQ(error, c.error);
  }
  limits.maxTableTextBytes = 1u << 20;
  TableRows table;
  std::string error;
  std::string many;
  // Each row holds 10 bytes, so 104857 rows make 1048570, still within 1048576; row 104858 goes
  // over, and the error names that line.
  for (int i = 0; i < 200000; ++i) many += "0123456789\n";
  EXPECT_FALSE(ParseCsv(many, table, error, limits));
  EXPECT_EQ(error, "line 104858: 表格过大（单元格文字合计超过 1 MB）");
  // Rows read before the limit was passed are not handed out either.
  EXPECT_TRUE(table.rows.empty());
}

}  // namespace
}  // namespace workbook
