/*
 * Checks how a remembered reply wait is read from its stored text and how it becomes transfer
 * limits.
 */
#include "moravel/presenter/reply_wait.h"

#include <gtest/gtest.h>

namespace moravel {
namespace {

TEST(ReplyWaitTest, RememberedValueOrTheDefaults) {
  const struct {
    // Unusable text gives 0 and is not moved to the nearest limit: 600000 is kept, but 600001
    // becomes 0.
    std::optional<std::string> stored;
    int32_t field;
  } cases[] = {
      {std::nullopt, 0},
      {"", 0},
      {"3000", 3000},
      {"600000", 600000},
      {"600001", 0},       // beyond the field
      {"-500", 0},
      {"3000ms", 0},
      {"99999999999", 0},  // would overflow
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplyWaitFromStored(c.stored), c.field) << c.stored.value_or("(none)");
  }
}

// A nonzero wait replaces the operation's own, 4000 for 500, and leaves the minimum rate at its
// default.
TEST(ReplyWaitTest, ZeroKeepsEachOperationsOwnWait) {
  EXPECT_EQ(LimitsForReplyWait(0).replyTimeoutMs, 0);
  EXPECT_EQ(LimitsForReplyWait(0).ReplyWait(500), 500);
  EXPECT_EQ(LimitsForReplyWait(4000).ReplyWait(500), 4000);
  EXPECT_EQ(LimitsForReplyWait(4000).minRateBytesPerSecond, kDefaultMinRateBytesPerSecond);
}

}  // namespace
}  // namespace moravel
