/*
 * Parses the stored wait strictly and puts a usable one into otherwise default exchange limits.
 */
#include "moravel/presenter/reply_wait.h"

namespace moravel {

int32_t ReplyWaitFromStored(const std::optional<std::string>& stored) {
  // Leading zeros count towards the length, so the ten digits of 0000000500 give 0.
  if (!stored || stored->empty() || stored->size() > 9) return 0;
  int64_t value = 0;
  for (char c : *stored) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value <= kReplyWaitFieldMaximum ? static_cast<int32_t>(value) : 0;
}

ExchangeLimits LimitsForReplyWait(int32_t replyWaitMs) {
  ExchangeLimits limits;
  if (replyWaitMs > 0 && replyWaitMs <= kReplyWaitFieldMaximum) limits.replyTimeoutMs = replyWaitMs;
  return limits;
}

}  // namespace moravel
