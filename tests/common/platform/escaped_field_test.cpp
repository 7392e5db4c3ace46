/*
 * Round-trips texts through EscapeField and UnescapeField, checking that the escaped form holds no
 * tab or line break and that malformed escapes are rejected.
 */
#include "common/platform/escaped_field.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(EscapedFieldTest, EveryTextComesBackAndHoldsNoSeparator) {
  // The explicit length 10 keeps the text after the NUL; a backslash followed by the letter t must
  // not come back as a tab.
  const std::string texts[] = {"",   "plain", "a\tb", "two\r\nlines", "C:\\site\\t.xlsx",
                               "\\t", std::string("nul\0inside", 10), "尾\\"};
  for (const std::string& text : texts) {
    const std::string field = EscapeField(text);
    EXPECT_EQ(field.find_first_of("\t\r\n"), std::string::npos) << field;
    std::string back;
    ASSERT_TRUE(UnescapeField(field, back)) << field;
    EXPECT_EQ(back, text);
  }
}

TEST(EscapedFieldTest, DamagedEscapesAreRefused) {
  std::string out;
  for (const char* field : {"\\", "end\\", "\\x", "a\\0b"}) {
    EXPECT_FALSE(UnescapeField(field, out)) << field;
  }
}

}  // namespace
}  // namespace common
