// The native .xls reader on committed workbooks (scripts/make-xls-fixtures):
// no office suite needed, so these run on Windows too.
#include "common/workbook/xls_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/platform/file_open.h"
#include "common/platform/utf8_text.h"
#include "common/workbook/table_file.h"
#include "tests/common/workbook/test_workbooks.h"

namespace workbook {
namespace {

std::string XlsFixture(const std::string& name) { return std::string(XLS_FIXTURE_DIR) + "/" + name; }

struct Row {
  int number;
  std::vector<std::u16string> texts;
};

// The active sheet "数据" of every fixture: text, whole numbers (an RK
// integer among them), decimals, a date and a date with time (as General
// shows their serials), Chinese text, an empty row, a cell past column D.
const std::vector<Row> kTable = {
    {1, {u"1010101001", u"1010101001", u"0.5", u"门口机"}},
    {3, {u"x", u"1.23457E+11", u"1234.56789", u"45306"}},
    {4, {u"y", u"-3", u"0.000123457", u"45306.42716"}},
};

std::vector<Row> RowsOf(const TableRows& table) {
  std::vector<Row> rows;
  for (std::size_t r = 0; r < table.rows.size(); ++r) rows.push_back({table.rows[r].number, table.Texts(r)});
  return rows;
}

void ExpectRows(const TableRows& table, const std::vector<Row>& expected) {
  const std::vector<Row> rows = RowsOf(table);
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r].number, expected[r].number);
    EXPECT_EQ(rows[r].texts, expected[r].texts) << "row " << rows[r].number;
  }
}

TEST(XlsReader, ExcelFiveAndNinetySevenWorkbooksGiveTheActiveSheetsTable) {
  std::vector<Row> formatted = kTable;
  formatted.push_back({5, {u"", u"2.675", u"", u""}});  // 0.00 in Excel: General here, and flagged
  const struct {
    const char* name;
    const std::vector<Row>& rows;
    bool differs;
  } cases[] = {
      {"biff5.xls", kTable, false},
      {"biff8.xls", kTable, false},
      {"biff5_formatted.xls", formatted, true},
      {"biff8_formatted.xls", formatted, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TableRows table;
    bool differs = !c.differs;
    XlsReadOptions options;
    options.differsFromExcel = &differs;
    WorkbookStatus status = ReadXlsActiveSheet(XlsFixture(c.name), c.name, 4, table, options);
    ASSERT_TRUE(status.ok()) << common::ToUtf8(status.message);
    ExpectRows(table, c.rows);
    EXPECT_EQ(table.firstUsedRow, 1);
    EXPECT_EQ(table.lastUsedRow, 6);  // row 6 holds a cell in column I only
    EXPECT_EQ(differs, c.differs);
  }
}

// Without LibreOffice a workbook whose numbers carry formats is still read,
// in General, and the caller is told so.
TEST(XlsReader, TableFileReadsNativelyAndSaysWhenFormatsCannotBeShown) {
  const struct {
    const char* name;
    const char* notice;
  } cases[] = {
      {"biff8.xls", ""},
      {"biff5_formatted.xls", "工作簿“biff5_formatted.xls”的数字带有格式，未安装LibreOffice，按常规格式读取。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder work;
    std::u16string notice;
    TableRows table;
    WorkbookStatus status =
        ReadTableFile(XlsFixture(c.name), 4, WorkbookTools{"no-such-office-program", &work, &notice}, table);
    ASSERT_TRUE(status.ok()) << common::ToUtf8(status.message);
    EXPECT_EQ(table.Texts(0), kTable[0].texts);
    EXPECT_EQ(common::ToUtf8(notice), c.notice);
  }
}

// freexl opens files by their narrow name, which on Windows cannot spell
// every name: such a file is read all the same.
TEST(XlsReader, TableFileReadsAWorkbookWithAChineseName) {
  test_support::ScratchFolder scratch;
  const std::string path = common::Utf8FromPath(scratch.Write("设备/设备表.xls", testing::ReadFile(XlsFixture("biff8.xls"))));
  TempFolder work;
  TableRows table;
  WorkbookStatus status = ReadTableFile(path, 4, WorkbookTools{"no-such-office-program", &work}, table);
  ASSERT_TRUE(status.ok()) << common::ToUtf8(status.message);
  ExpectRows(table, kTable);
}

TEST(XlsReader, EncryptedOrDamagedWorkbooksAreRefusedWithTheirReason) {
  const std::string book = testing::ReadFile(XlsFixture("biff8.xls"));
  ASSERT_GT(book.size(), 4096u);
  std::string noBof = book;  // the workbook stream's first records overwritten
  const std::size_t stream = book.find(std::string("\x09\x08", 2), 512);
  ASSERT_NE(stream, std::string::npos);
  noBof.replace(stream, 64, std::string(64, '\x5A'));
  std::string badFat = book;  // every FAT entry pointing past the file
  badFat.replace(512, 512, std::string(512, '\x7F'));
  // The root entry's name length past its 64 name bytes: freexl would
  // convert that many bytes from a buffer of 64.
  std::string longName = book;
  const std::size_t directory = (static_cast<unsigned char>(book[48]) + 1) * std::size_t{512};
  longName.replace(directory + 64, 2, "\xFF\xFF");
  const struct {
    const char* name;
    std::string bytes;
    WorkbookError code;
    const char* message;  // empty: any message naming the file
  } cases[] = {
      {"password.xls", testing::ReadFile(XlsFixture("biff5_password.xls")), WorkbookError::kUnreadable,
       "工作簿“password.xls”已加密（设有打开密码），无法读取：请在Excel中取消密码后另存，再打开。"},
      {"no-bof.xls", noBof, WorkbookError::kMalformed, "工作簿“no-bof.xls”无法读取：文件里没有工作表。"},
      {"bad-fat.xls", badFat, WorkbookError::kNotWorkbook, ""},
      {"long-name.xls", longName, WorkbookError::kNotWorkbook, "“long-name.xls”不是Excel 97-2003工作簿（.xls）或已损坏。"},
      // found by fuzzing: an unused entry of 0xFF bytes after "Book"
      {"fuzzed.xls", testing::ReadFile(XlsFixture("long-directory-name.xls")), WorkbookError::kNotWorkbook,
       "“fuzzed.xls”不是Excel 97-2003工作簿（.xls）或已损坏。"},
  };
  test_support::ScratchFolder scratch;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.Write(c.name, c.bytes).string();
    TempFolder work;
    TableRows table;
    table.AddRow(1, 1, {u"stale"});
    WorkbookStatus status = ReadTableFile(path, 4, WorkbookTools{"no-such-office-program", &work}, table);
    EXPECT_EQ(status.code, c.code);
    const std::string message = common::ToUtf8(status.message);
    if (*c.message != '\0')
      EXPECT_EQ(message, c.message);
    else
      EXPECT_NE(message.find(c.name), std::string::npos) << message;
    EXPECT_TRUE(table.rows.empty());
  }
}

// Every cut of a workbook is refused or read, never read past.
TEST(XlsReader, EveryCutOfAWorkbookEndsInAnAnswer) {
  test_support::ScratchFolder scratch;
  const std::string path = scratch.Path("cut.xls").string();
  for (const char* name : {"biff5.xls", "biff8.xls"}) {
    const std::string book = testing::ReadFile(XlsFixture(name));
    for (std::size_t n = 0; n < book.size(); n += 61) {
      testing::WriteFile(path, book.substr(0, n));
      TableRows table;
      WorkbookStatus status = ReadXlsActiveSheet(path, "cut.xls", 4, table);
      if (!status.ok()) {
        EXPECT_TRUE(table.rows.empty());
      }
    }
  }
}

TEST(XlsReader, TableTextOverTheLimitIsRefused) {
  XlsReadOptions options;
  options.limits.maxTableTextBytes = 40;
  TableRows table;
  WorkbookStatus status = ReadXlsActiveSheet(XlsFixture("biff8.xls"), "biff8.xls", 4, table, options);
  EXPECT_EQ(status.code, WorkbookError::kTableTooLarge);
  EXPECT_EQ(common::ToUtf8(status.message), "工作簿“biff8.xls”无法读取：" + TableTooLargeText(options.limits) + "。");
  EXPECT_TRUE(table.rows.empty());
}

TEST(XlsReader, DateAndTimeTextsBecomeExcelSerials) {
  const struct {
    const char* text;
    bool from1904;
    bool ok;
    double serial;
  } cases[] = {
      {"2024-01-15", false, true, 45306},
      {"1900-03-01", false, true, 61},  // past Excel's 29 February 1900
      {"2024-01-15", true, true, 43844},
      {"2024-01-15 12:00:00", false, true, 45306.5},
      {"06:00:00", false, true, 0.25},
      {"2024-01-15T12:00:00", false, false, 0},
      {"2024-13-01", false, false, 0},
      {"noon", false, false, 0},
      {"", false, false, 0},
  };
  for (const auto& c : cases) {
    double serial = -1;
    EXPECT_EQ(XlsSerialFromText(c.text, c.from1904, serial), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(serial, c.serial) << c.text;
    }
  }
}

}  // namespace
}  // namespace workbook
