#include "common/workbook/csv_reader.h"

#include <gtest/gtest.h>

#include "common/workbook/utf.h"

namespace workbook {
namespace {

struct Row {
  int number;
  int line;
  std::vector<std::string> cells;
  bool operator==(const Row&) const = default;
};

std::vector<Row> Rows(const TableRows& table) {
  std::vector<Row> rows;
  for (const TableRow& r : table.rows) {
    rows.push_back({r.number, r.line, {}});
    for (const std::u16string& c : r.cells) rows.back().cells.push_back(Utf16ToUtf8(c));
  }
  return rows;
}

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
    table.rows.push_back({1, 1, {u"keep"}});
    std::string error;
    EXPECT_FALSE(ParseCsv(c.bytes, table, error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(table.rows.size(), 1u) << c.name;
  }
}

}  // namespace
}  // namespace workbook
