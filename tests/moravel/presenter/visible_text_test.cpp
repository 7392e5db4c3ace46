/*
 * Checks that VisibleText replaces control characters and Unicode line separators with readable
 * escapes and leaves other text alone, including Chinese and the backslashes of a path.
 */
#include "moravel/presenter/visible_text.h"

#include <gtest/gtest.h>

#include "moravel/link/utf8_text.h"

namespace moravel {
namespace {

TEST(VisibleTextTest, ControlCharactersBecomeEscapesAndNothingElseChanges) {
  const struct {
    const char* name;
    // The case with a NUL passes its length, 4, because a string built from the bare literal would
    // end at the NUL after "a".
    std::u16string in;
    std::u16string out;
  } cases[] = {
      {"plain version", u"V1.2.3 build 7", u"V1.2.3 build 7"},
      {"chinese and a path", u"打开C:\\job\\update.rar失败", u"打开C:\\job\\update.rar失败"},
      {"forged result line", u"V1\n99\t127.62.9.9\tok\tFORGED",
       u"V1\\n99\\t127.62.9.9\\tok\\tFORGED"},
      {"carriage return", u"V1\rV2", u"V1\\rV2"},
      {"terminal colour", u"\x1b[31mred\x1b[0m", u"\\x1b[31mred\\x1b[0m"},
      {"nul and bell", std::u16string(u"a\0b\a", 4), u"a\\x00b\\x07"},
      {"delete and a C1 CSI", u"x\x7fy\x9bz", u"x\\x7fy\\x9bz"},
      {"unicode line separators", u"a\u2028b\u2029c", u"a\\u2028b\\u2029c"},
      {"empty", u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToUtf8(VisibleText(c.in)), ToUtf8(c.out)) << c.name;
}

}  // namespace
}  // namespace moravel
