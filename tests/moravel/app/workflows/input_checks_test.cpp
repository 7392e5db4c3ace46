#include "moravel/app/workflows/input_checks.h"

#include <gtest/gtest.h>

#include "moravel/link/utf8_text.h"

namespace moravel {
namespace {

struct IpCase {
  const char* name;
  std::u16string text;
  bool passes;
};

TEST(CheckIpTextTest, FormOnlyRulesOfTheIpBox) {
  const IpCase cases[] = {
      {"plain address", u"192.168.8.8", true},
      {"fifteen characters", u"192.168.100.100", true},
      {"empty groups pass", u"1...2", true},
      {"values above 255 pass", u"999.999.999.999", true},
      {"three characters, one full stop", u"1.2", false},
      {"two full stops", u"192.168.8", false},
      {"trailing full stop", u"192.168.8.8.", false},
      {"leading full stop", u".192.168.8", false},
      {"four-digit last group", u"192.168.8.1234", false},
      {"four-digit first group", u"1921.168.8.8", false},
      {"letter", u"192.168.8.a", false},
      {"trailing space", u"192.168.8.8 ", false},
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
  const std::u16string text = u"打开/tmp/测试 \U0001F600";
  EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
  EXPECT_EQ(FromUtf8Strict(ToUtf8(text)), text);
  EXPECT_FALSE(FromUtf8Strict("\xC0\xAF"));      // overlong "/"
  EXPECT_FALSE(FromUtf8Strict("\xED\xA0\x80"));  // encoded surrogate
  EXPECT_FALSE(FromUtf8Strict("abc\xE6\x89"));   // truncated sequence
  EXPECT_EQ(FromUtf8("a\xFF" "b"), u"a\uFFFDb");
}

}  // namespace
}  // namespace moravel
