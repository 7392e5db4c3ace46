// The reply wait as Moravel's windows offer it (a field in the main dialog's
// system menu and one in the batch window): a number of milliseconds, 0 for
// each operation's own wait, remembered per user under one settings key so
// both windows and the next run agree. The minimum transfer rate keeps its
// default in the windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "moravel/link/exchange_limits.h"

namespace moravel {

inline constexpr char kReplyWaitSettingsKey[] = "replyTimeoutMs";
inline constexpr char16_t kReplyWaitLabel[] = u"回复等待(毫秒):";
// What the field shows for 0.
inline constexpr char16_t kReplyWaitDefaultText[] = u"默认";
inline constexpr int32_t kReplyWaitFieldMaximum = kMaxReplyTimeoutMs;
inline constexpr int32_t kReplyWaitFieldStep = 500;

// A remembered value as the field takes it: nothing, a value that is no
// number or one outside 0..kReplyWaitFieldMaximum gives 0 (the defaults),
// so a damaged setting never makes a device wait forever or not at all.
int32_t ReplyWaitFromStored(const std::optional<std::string>& stored);

// The limits every exchange gets for the field's value.
ExchangeLimits LimitsForReplyWait(int32_t replyWaitMs);

}  // namespace moravel
