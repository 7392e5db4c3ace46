/*
 * Checks how the text typed into the dialog's boxes is judged and converted before use, and how
 * text passes between UTF-16 and UTF-8. The address and duration tests walk tables of input and
 * expected result, while the others state their cases one by one. The functions are called
 * directly, with no dialog or device, so each case depends on its input alone.
 */
#include "moravel/app/workflows/input_checks.h"

#include <gtest/gtest.h>

#include "moravel/link/utf8_text.h"

namespace moravel {
namespace {

// One row of the address table; the name is printed on failure, since inputs such as a trailing
// space are hard to tell apart in the output.
struct IpCase {
  const char* name;
  std::u16string text;
  bool passes;
};

// The IP box takes an address only as it looks: anything another reader
// might take for a different device (or none) is refused.
TEST(CheckIpTextTest, OnlyFourPlainDecimalNumbersPass) {
  const IpCase cases[] = {
      {"plain address", u"192.168.8.8", true},
      {"fifteen characters", u"192.168.100.100", true},
      {"zero", u"0.0.0.0", true},
      {"leading zero", u"127.61.11.051", false},
      {"hexadecimal", u"0x10.1.1.1", false},
      {"two numbers", u"127.1", false},
      {"empty groups", u"1...2", false},
      {"values above 255", u"999.999.999.999", false},
      {"256", u"192.168.8.256", false},
      {"three characters, one full stop", u"1.2", false},
      {"two full stops", u"192.168.8", false},
      {"trailing full stop", u"192.168.8.8.", false},
      {"leading full stop", u".192.168.8", false},
      {"four-digit last group", u"192.168.8.1234", false},
      {"four-digit first group", u"1921.168.8.8", false},
      {"letter", u"192.168.8.a", false},
      {"sign", u"+192.168.8.8", false},
      {"trailing space", u"192.168.8.8 ", false},
      {"inner space", u"192.168. 8.8", false},
      {"empty", u"", false},
      {"two characters", u"1.", false},
      {"four full stops", u"1.2.3.4.5", false},
      {"full-width digit", u"192.168.8.\uFF18", false},
  };
  for (const IpCase& c : cases) {
    EXPECT_EQ(CheckIpText(c.text), c.passes) << c.name;
  }
}

TEST(InputChecksTest, AddressTextIsOneBytePerCharacter) {
  // Characters beyond ASCII become a single question mark: U+00E9 would take two bytes in UTF-8,
  // but here the result stays as long as the input.
  EXPECT_EQ(ToAddressText(u"127.0.6.1"), "127.0.6.1");
  EXPECT_EQ(ToAddressText(u"1.\u00e9"), "1.?");
}

TEST(InputChecksTest, DeviceNumberLooksOnlyAtTheFirstCharacter) {
  EXPECT_TRUE(DeviceNumberStartsWithOne(u"1010101101"));
  EXPECT_TRUE(DeviceNumberStartsWithOne(u"1abcdefghi"));
  EXPECT_TRUE(DeviceNumberStartsWithOne(u"1"));
  EXPECT_FALSE(DeviceNumberStartsWithOne(u"2010101101"));
  EXPECT_FALSE(DeviceNumberStartsWithOne(u""));
  EXPECT_FALSE(DeviceNumberStartsWithOne(u" 1"));
}

// Leading blanks and a sign are accepted, conversion stops at the first character that is no
// digit, and text without a number gives 0. Values out of range stop at the 32-bit limits, even
// where long has 64 bits: twenty nines give 2147483647.
TEST(InputChecksTest, RingDurationUsesTheStandardDecimalConversion) {
  const std::pair<std::u16string, long> cases[] = {
      {u"", 0},     {u"3", 3},          {u"9", 9},          {u"10", 10},
      {u"  7", 7},  {u"-1", -1},        {u"+4", 4},         {u"5x", 5},
      {u"x5", 0},   {u"007", 7},        {u"-", 0},          {u"99999999999999999999", 2147483647},
      {u"-99999999999999999999", -2147483648L},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(ParseDecimalLong(text), value) << ToUtf8(text);
  }
}

TEST(Utf8TextTest, RoundTripsAndRefusesMalformedBytes) {
  // The last character lies outside the basic plane, so it is a surrogate pair in UTF-16 and four
  // bytes in UTF-8; the round trip has to join and split the pair correctly.
  const std::u16string text = u"打开/tmp/测试 \U0001F600";
  EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
  EXPECT_EQ(FromUtf8Strict(ToUtf8(text)), text);
  EXPECT_FALSE(FromUtf8Strict("\xC0\xAF"));      // overlong "/"
  EXPECT_FALSE(FromUtf8Strict("\xED\xA0\x80"));  // encoded surrogate
  EXPECT_FALSE(FromUtf8Strict("abc\xE6\x89"));   // truncated sequence
  // The lenient reader replaces the bad byte and goes on, where the strict one gives no value. The
  // literal is split because the b would otherwise be read as part of the hexadecimal escape.
  EXPECT_EQ(FromUtf8("a\xFF" "b"), u"a\uFFFDb");
}

}  // namespace
}  // namespace moravel
