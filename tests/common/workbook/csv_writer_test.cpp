/*
 * Checks the exact text AppendCsvField produces, then joins the same fields into records and reads
 * them back with ParseCsv. Both tests share one table, so a new entry is covered in both
 * directions.
 */
#include "common/workbook/csv_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/platform/utf8_text.h"
#include "common/workbook/csv_reader.h"

namespace workbook {
namespace {

// A quote inside a field is doubled and the field is then enclosed, so a single quote is written
// as four.
const struct {
  const char* name;
  std::string field;
  std::string written;
} kFields[] = {
    {"plain", "192.168.1.10", "192.168.1.10"},
    {"empty", "", ""},
    {"comma", "东区,1栋", "\"东区,1栋\""},
    {"quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
    {"only a quote", "\"", "\"\"\"\""},
    {"line feed", "a\nb", "\"a\nb\""},
    {"carriage return", "a\rb", "\"a\rb\""},
    {"spaces kept bare", " a b ", " a b "},
    {"formula text kept bare", "=1+1", "=1+1"},
};

TEST(CsvWriter, QuotesOnlyFieldsThatNeedIt) {
  for (const auto& c : kFields) {
    // The text already in the output must survive, since the function appends.
    std::string out = "x,";
    AppendCsvField(out, c.field);
    EXPECT_EQ(out, "x," + c.written) << c.name;
  }
}

// What is written reads back as the same fields, whatever they hold.
TEST(CsvWriter, WrittenRecordsReadBackAsTheirFields) {
  std::string text;
  for (const auto& c : kFields) {
    // The leading "1" keeps the record with the empty field from being a blank line, which the
    // reader would count but not hand back.
    AppendCsvField(text, "1");
    text += ',';
    AppendCsvField(text, c.field);
    text += "\r\n";
  }
  TableRows table;
  std::string error;
  ASSERT_TRUE(ParseCsv(text, table, error)) << error;
  std::vector<std::string> fields;
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    const std::vector<std::u16string> cells = table.Texts(i);
    ASSERT_EQ(cells.size(), 2u);
    fields.push_back(common::ToUtf8(cells[1]));
  }
  std::vector<std::string> expected;
  for (const auto& c : kFields) expected.push_back(c.field);
  EXPECT_EQ(fields, expected);
}

}  // namespace
}  // namespace workbook
