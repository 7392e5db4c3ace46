/*
 * Pins down what the checks on a device table report, from one faulty cell up to clashes between
 * rows, and how the resulting errors are worded. Tables are built from readable rows that start as
 * a copy of one valid row, so a case differs from it where the rule under test looks. Three ways
 * of checking are held against each other: a single row, every row at once, and the first fault of
 * the whole table. The faulty row is a 0-based index, while the earlier row it clashes with, and
 * the numbers shown to the user, count from 1.
 */
#include "tabrix/generate/row_check.h"

#include <gtest/gtest.h>

#include <random>

#include "tabrix/generate/show_error.h"
#include "tests/tabrix/generate/test_support.h"

namespace tabrix {
namespace {

using testing::MakeTable;
using testing::RowText;

// Must pass every check itself: With() and Row() copy it, so a fault here would show up in cases
// that mean to test something else. The "valid row" case guards that.
const RowText kGood = {"1010101101", "门口机", "192.168.1.10", "255.255.255.0", "192.168.1.1"};

// Replaces one cell of the valid row, chosen by pointer to member, so a failing result can be
// blamed on that cell alone.
RowText With(std::string RowText::*field, std::string value) {
  RowText row = kGood;
  row.*field = std::move(value);
  return row;
}

struct OwnRuleCase {
  const char* edge;
  RowText row;
  RowCheckResult expected;
};

// Named by its edge in test output instead of a byte dump.
void PrintTo(const OwnRuleCase& c, std::ostream* os) { *os << c.edge; }

class OwnRulesTest : public ::testing::TestWithParam<OwnRuleCase> {};

// A table of one row has no earlier row to clash with, so these cases exercise just the rules a
// row can break by itself.
TEST_P(OwnRulesTest, SingleRowGivesExpectedResult) {
  const OwnRuleCase& c = GetParam();
  const DeviceTable table = MakeTable({c.row});
  EXPECT_EQ(CheckRow(table, 0).result, c.expected) << c.edge;
  const TableCheck whole = CheckTable(table);
  // CheckTable gives the index of the faulty row, which can only be 0 here, or -1 when the table
  // passes.
  EXPECT_EQ(whole.row, c.expected == RowCheckResult::kPass ? -1 : 0) << c.edge;
}

using R = RowCheckResult;
using F = std::string RowText::*;
const F kNum = &RowText::number;
const F kName = &RowText::name;
const F kIp = &RowText::ip;
const F kMask = &RowText::mask;
const F kGw = &RowText::gateway;

// Cases with several faults fix the order of the rules: number, then addresses, then name length,
// then name characters. The row with number "1" and ip "x" must report the number length, and
// "<234567890123456>", 17 characters long, must report its length and not its brackets. Lengths
// count characters, not UTF-8 bytes: ten full-width digits take 30 bytes yet fail as non-digits.
// Addresses may have fewer than four parts and use hex or octal, but stop at 15 characters. Texts
// with an embedded NUL pass an explicit length, since a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Edges, OwnRulesTest,
    ::testing::Values(
        OwnRuleCase{"valid row", kGood, R::kPass},
        OwnRuleCase{"placeholder row", {"添加一行", "添加一行", "添加一行", "添加一行", "添加一行"}, R::kDeviceNumberLength},
        OwnRuleCase{"first digit 6", With(kNum, "6000000001"), R::kPass},
        OwnRuleCase{"first digit 0", With(kNum, "0000000001"), R::kDeviceNumberFirstDigit},
        OwnRuleCase{"first digit 7", With(kNum, "7000000001"), R::kDeviceNumberFirstDigit},
        OwnRuleCase{"first digit 9", With(kNum, "9000000001"), R::kDeviceNumberFirstDigit},
        OwnRuleCase{"space among ten", With(kNum, "10101 1101"), R::kDeviceNumberNotDigits},
        OwnRuleCase{"full-width digits", With(kNum, "１０１０１０１１０１"), R::kDeviceNumberNotDigits},
        OwnRuleCase{"letter among ten", With(kNum, "123456789a"), R::kDeviceNumberNotDigits},
        OwnRuleCase{"nine digits", With(kNum, "101010110"), R::kDeviceNumberLength},
        OwnRuleCase{"eight digits and a letter", With(kNum, "10101011a"), R::kDeviceNumberLength},
        OwnRuleCase{"eleven digits", With(kNum, "10101011011"), R::kDeviceNumberLength},
        OwnRuleCase{"length before address", {"1", "", "x", "x", "x"}, R::kDeviceNumberLength},
        OwnRuleCase{"octet above 255", With(kIp, "192.168.1.256"), R::kAddressMalformed},
        OwnRuleCase{"empty ip", With(kIp, ""), R::kAddressMalformed},
        OwnRuleCase{"five parts", With(kIp, "1.2.3.4.5"), R::kAddressMalformed},
        OwnRuleCase{"two parts", With(kIp, "10.1"), R::kPass},
        OwnRuleCase{"hex and octal parts", With(kIp, "0xC0.0250.1.012"), R::kPass},
        OwnRuleCase{"fifteen characters", With(kIp, "0x0A.0x00.0x0.1"), R::kPass},
        OwnRuleCase{"sixteen characters", With(kIp, "0x0A.0x00.0x00.1"), R::kAddressMalformed},
        OwnRuleCase{"non-ascii digit", With(kIp, "192.168.1.１"), R::kAddressMalformed},
        OwnRuleCase{"embedded nul", With(kIp, std::string("1.2.3.4\0x", 9)), R::kAddressMalformed},
        OwnRuleCase{"all-ones ip", With(kIp, "255.255.255.255"), R::kAddressMalformed},
        OwnRuleCase{"all-ones mask", With(kMask, "255.255.255.255"), R::kAddressMalformed},
        OwnRuleCase{"three-part gateway", With(kGw, "192.168.1"), R::kPass},
        OwnRuleCase{"letters in gateway", With(kGw, "gateway"), R::kAddressMalformed},
        OwnRuleCase{"address before name", {"1010101101", "12345678901234567", "x", "", ""}, R::kAddressMalformed},
        OwnRuleCase{"name of 16", With(kName, "一二三四五六七八九十一二三四五六"), R::kPass},
        OwnRuleCase{"name of 17", With(kName, "12345678901234567"), R::kNameTooLong},
        OwnRuleCase{"empty name", With(kName, ""), R::kPass},
        OwnRuleCase{"nul in name", With(kName, std::string("a\0b", 3)), R::kNameCharacters},
        OwnRuleCase{"line feed in name", With(kName, "a\nb"), R::kNameCharacters},
        OwnRuleCase{"carriage return in name", With(kName, "a\rb"), R::kNameCharacters},
        OwnRuleCase{"tab in name", With(kName, "a\tb"), R::kNameCharacters},
        OwnRuleCase{"unit separator in name", With(kName, "a\x1F"), R::kNameCharacters},
        OwnRuleCase{"closing root tag as name", With(kName, "</TABRIX>"), R::kNameCharacters},
        OwnRuleCase{"greater-than in name", With(kName, "a>b"), R::kNameCharacters},
        OwnRuleCase{"ampersand in name", With(kName, "A&B"), R::kPass},
        OwnRuleCase{"space in name", With(kName, "门 口"), R::kPass},
        OwnRuleCase{"name length before characters", With(kName, "<234567890123456>"), R::kNameTooLong},
        OwnRuleCase{"address before characters", {"1010101101", "<", "x", "", ""}, R::kAddressMalformed}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names and needs them
      // unique, so "first digit 6" becomes "first_digit_6". Two edges that differ only in
      // punctuation would collide. The cast matters because std::isalnum is undefined for negative
      // char values.
      std::string name;
      for (const char* p = info.param.edge; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// Mask and gateway stay those of the valid row, because conflicts are decided by number and ip.
// The name can be set as well, for cases that weigh a bad name against a conflict.
RowText Row(std::string number, std::string ip, std::string name = kGood.name) {
  RowText row = kGood;
  row.number = std::move(number);
  row.ip = std::move(ip);
  row.name = std::move(name);
  return row;
}

// When a row clashes with several earlier rows, the uppermost one is reported, whichever cell
// clashes. Number comes before ip only within the same earlier row.
TEST(RowConflictTest, ConflictsNameTheUppermostEarlierRowNumberFirst) {
  struct Case {
    const char* edge;
    std::vector<RowText> rows;
    int faultyRow;  // 0-based
    // The second value is the 1-based position of the earlier row, with 0 when no other row is
    // involved. Rows 2 and 5 sharing a number thus give faultyRow 4 and earlierRow 2.
    RowCheck expected;
  };
  const std::vector<Case> cases = {
      {"same number rows 2 and 5",
       {Row("1000000001", "10.0.0.1"), Row("1000000002", "10.0.0.2"), Row("1000000003", "10.0.0.3"),
        Row("1000000004", "10.0.0.4"), Row("1000000002", "10.0.0.5")},
       4, {R::kDeviceNumberConflict, 2}},
      {"ip of row 1 and number of row 2",
       {Row("1000000001", "10.0.0.1"), Row("1000000002", "10.0.0.2"), Row("1000000002", "10.0.0.1")},
       2, {R::kAddressConflict, 1}},
      {"number of row 1 and ip of row 2",
       {Row("1000000001", "10.0.0.1"), Row("1000000002", "10.0.0.2"), Row("1000000001", "10.0.0.2")},
       2, {R::kDeviceNumberConflict, 1}},
      {"number and ip of row 1",
       {Row("1000000001", "10.0.0.1"), Row("1000000002", "10.0.0.2"), Row("1000000001", "10.0.0.1")},
       2, {R::kDeviceNumberConflict, 1}},
      {"texts compared whole",
       {Row("1000000001", "192.168.1.5"), Row("1000000002", "192.168.001.5"), Row("1000000003", "10.1"),
        Row("1000000004", "10.0.0.1")},
       -1, {}},
      {"first fault only",
       {Row("1000000001", "10.0.0.1"), Row("100000000", "10.0.0.2"), Row("1000000003", "10.0.0.3"),
        Row("1000000004", "10.0.0.4"), Row("1000000005", "10.0.0.5"), Row("1000000006", "10.0.0.6"),
        Row("1000000007", "10.0.0.7"), Row("1000000008", "10.0.0.8"), Row("1000000005", "10.0.0.9")},
       1, {R::kDeviceNumberLength, 0}},
      // The character rule comes after every specified check of the row.
      {"number conflict before characters",
       {Row("1000000001", "10.0.0.1"), Row("1000000001", "10.0.0.2", "<b>")}, 1,
       {R::kDeviceNumberConflict, 1}},
      {"ip conflict before characters",
       {Row("1000000001", "10.0.0.1"), Row("1000000002", "10.0.0.1", "a\nb")}, 1,
       {R::kAddressConflict, 1}},
      {"characters of an earlier row first",
       {Row("1000000001", "10.0.0.1"), Row("1000000002", "10.0.0.2", "</TABRIX>"),
        Row("1000000001", "10.0.0.3")},
       1, {R::kNameCharacters, 0}},
  };
  for (const Case& c : cases) {
    const DeviceTable table = MakeTable(c.rows);
    const TableCheck whole = CheckTable(table);
    EXPECT_EQ(whole.row, c.faultyRow) << c.edge;
    EXPECT_EQ(whole.check.result, c.expected.result) << c.edge;
    EXPECT_EQ(whole.check.earlierRow, c.expected.earlierRow) << c.edge;
    // The same row checked alone must give the same answer. A passing table has -1 here, which
    // CheckRow would report as a row outside the table.
    if (c.faultyRow >= 0) {
      const RowCheck single = CheckRow(table, c.faultyRow);
      EXPECT_EQ(single.result, c.expected.result) << c.edge;
      EXPECT_EQ(single.earlierRow, c.expected.earlierRow) << c.edge;
    }
  }
}

// Valid indexes run from 0 to RowCount() - 1, so with one row both -1 and 1 lie just outside.
TEST(RowCheckTest, RowOutsideTheTable) {
  const DeviceTable table = MakeTable({kGood});
  EXPECT_EQ(CheckRow(table, -1).result, R::kRowOutsideTable);
  EXPECT_EQ(CheckRow(table, 1).result, R::kRowOutsideTable);
}

// The hashed whole-table checks must agree with the row-by-row rule on every
// table, including clashes with several earlier rows at once and with
// earlier rows that are faulty themselves.
TEST(RowCheckTest, HashedTableCheckAgreesWithRowByRowScan) {
  // The fixed seed repeats the same sequence on each run, so the round printed with a failure
  // leads back to the same table.
  std::mt19937 random(20261215);
  const std::vector<std::string> numbers = {"1000000001", "1000000002", "1000000003", "2000000004",
                                            "3000000005", "4000000006", "5000000007", "6000000008",
                                            "7000000009"};
  const std::vector<std::string> ips = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.1",
                                        "10.0.0.5", "10.0.0.6", "10.0.0.7", "300.1.1.1"};
  // Mostly good names, so that conflicts still come up.
  const std::vector<std::string> names = {"门口机", "", "A&B", "门口机", "", "a<b", "x\ny",
                                          std::string("\0", 1), "12345678901234567"};
  for (int round = 0; round < 2000; ++round) {
    // Gives one to eight rows, so an empty table never occurs here.
    std::vector<RowText> rows(1 + random() % 8);
    // One row in three, on average, draws from the name list, where four of the nine entries are
    // faulty. That makes about 4 in 27 rows bad by name and leaves the rest free to reach the
    // conflict checks.
    for (RowText& row : rows)
      row = Row(numbers[random() % numbers.size()], ips[random() % ips.size()],
                random() % 3 == 0 ? names[random() % names.size()] : kGood.name);
    const DeviceTable table = MakeTable(rows);
    TableCheck expected;
    const std::vector<RowCheck> every = CheckEveryRow(table);
    // Has to stop the test on a mismatch, because the loop below indexes the list by table row.
    ASSERT_EQ(static_cast<int>(every.size()), table.RowCount());
    for (int r = 0; r < table.RowCount(); ++r) {
      const RowCheck check = CheckRow(table, r);
      ASSERT_EQ(every[r].result, check.result) << "round " << round << " row " << r;
      ASSERT_EQ(every[r].earlierRow, check.earlierRow) << "round " << round << " row " << r;
      // Keeps the first failing row and ignores later ones, which is the answer CheckTable must
      // give. It relies on a default TableCheck starting with a negative row, which also stands
      // for a table that passes.
      if (check.result != R::kPass && expected.row < 0) expected = {r, check};
    }
    const TableCheck actual = CheckTable(table);
    ASSERT_EQ(actual.row, expected.row) << "round " << round;
    ASSERT_EQ(actual.check.result, expected.check.result) << "round " << round;
    ASSERT_EQ(actual.check.earlierRow, expected.check.earlierRow) << "round " << round;
  }
}

// The row number is printed exactly as passed, so callers must hand in a 1-based position. Numbers
// a message has no place for are ignored: the name length text says 16 although 99 is passed, and
// the open failure shows neither 8 nor 9.
TEST(ShowErrorTest, FormatsEveryMessageWithItsNumbers) {
  struct Case {
    ErrorMessage message;
    int row, second;
    std::u16string text;
  };
  const std::vector<Case> cases = {
      {ErrorMessage::kDeviceNumberLength, 3, 0, u"出错行3:编号长度不为10"},
      {ErrorMessage::kDeviceNumberNotDigits, 12, 0, u"出错行12:编号存在不为数字的字符"},
      {ErrorMessage::kDeviceNumberFirstDigit, 1, 0, u"出错行1:编号第一位出错"},
      {ErrorMessage::kAddressMalformed, 7, 0, u"出错行7:IP地址结构出错"},
      {ErrorMessage::kNameTooLong, 4, 99, u"出错行4:设备名称长度超出范围16"},
      {ErrorMessage::kDeviceNumberConflict, 5, 2, u"出错行5:与第2行编号冲突"},
      {ErrorMessage::kAddressConflict, 3, 1, u"出错行3:与第1行IP冲突"},
      {ErrorMessage::kRowOutsideTable, 8, 0, u"出错行8:出忽意料的错误"},
      {ErrorMessage::kNameCharacters, 6, 0, u"出错行6:名称含有不允许的字符"},
      {ErrorMessage::kOpenDocumentFailed, 8, 9, u"打开配置表test.xml文件失败！"},
      {ErrorMessage::kGenerateFailed, 0, 0, u"生成失败！请检查IP，MASK，Gateway配置是否合理！"},
      {ErrorMessage::kExcelServerInit, 0, 0, u"初始化EXCELSERVER 错误！"},
  };
  for (const Case& c : cases) {
    // A new recorder for each case lets the count of one prove that a single call shows a single
    // box.
    testing::RecordingPrompter prompter;
    ShowError(prompter, c.message, c.row, c.second);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(ToUtf8(prompter.messages[0].text), ToUtf8(c.text));
    EXPECT_EQ(prompter.messages[0].title, u"错误提示！");
    EXPECT_EQ(prompter.messages[0].icon, MessageIcon::kStop);
    EXPECT_FALSE(prompter.messages[0].hasOwner);
  }
}

TEST(ShowErrorTest, RowErrorShowsPositionNotRowNumberCell) {
  DeviceTable table = MakeTable({kGood, Row("1010101102", "192.168.1.10")});
  // The row number cell is set to a value that matches no position. The expected text still says
  // row 2, taken from index 1, so edited row number cells cannot mislead the user.
  table.SetCellText(1, kColumnRowNumber, u"77");
  const TableCheck check = CheckTable(table);
  testing::RecordingPrompter prompter;
  ShowRowError(prompter, check.row, check.check);
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_EQ(ToUtf8(prompter.messages[0].text), "出错行2:与第1行IP冲突");
}

}  // namespace
}  // namespace tabrix
