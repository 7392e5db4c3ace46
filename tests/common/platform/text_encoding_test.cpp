/*
 * Checks Utf8ToGbk against exact GBK bytes, and checks that input it cannot convert returns false
 * without changing the output string.
 */
#include "common/platform/text_encoding.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(Utf8ToGbkTest, ConvertsChineseAndKeepsAscii) {
  struct Case {
    const char* name;
    std::string_view utf8;
    std::string_view gbk;
  } cases[] = {
      {"empty", "", ""},
      {"ascii", "IP\r\n", "IP\r\n"},
      {"engine text", "IP指定冲突\r\n", "IP\xD6\xB8\xB6\xA8\xB3\xE5\xCD\xBB\r\n"},
      {"two-byte and three-byte forms", "房号·", "\xB7\xBF\xBA\xC5\xA1\xA4"},
  };
  for (const Case& c : cases) {
    // The old content shows that a conversion replaces the output, even when the input is empty.
    std::string gbk = "stale";
    ASSERT_TRUE(Utf8ToGbk(c.utf8, &gbk)) << c.name;
    EXPECT_EQ(gbk, c.gbk) << c.name;
  }
}

TEST(Utf8ToGbkTest, RefusesWhatGbkCannotHoldAndLeavesOutputUntouched) {
  // The second case starts with a convertible "ab", so a converter that wrote as it went would
  // leave that part in the output.
  const std::string_view cases[] = {
      "\xF0\x9F\x98\x80",   // an emoji: not in GBK
      "ab\xC3",             // UTF-8 cut inside a character
      "\xFF\xFE",           // not UTF-8 at all
  };
  for (std::string_view utf8 : cases) {
    std::string gbk = "untouched";
    EXPECT_FALSE(Utf8ToGbk(utf8, &gbk));
    EXPECT_EQ(gbk, "untouched");
  }
}

}  // namespace
}  // namespace common
