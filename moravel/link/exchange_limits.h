// How long an exchange waits for its device and how slow it may get, beyond
// each operation's own connect time-out. One value per exchange (a field of
// ExchangeContext); the front ends fill it from --reply-timeout and
// --min-rate or from the windows' reply-wait field.
//
// - The reply wait bounds every wait once the connection is made, and a
//   short reply (version, speaker, ring, the package answer, a download's
//   file_header) must arrive whole within it, however it trickles in.
// - A transfer (a file, image, package or document going out, a download's
//   content coming in) that moves fewer than minRateBytesPerSecond over any
//   rateWindowMs ends as too slow: a device that trickles a byte at a time
//   never trips a single wait and would otherwise hold the exchange for
//   hours. A transfer shorter than the window is never judged.
#pragma once

#include <cstdint>

namespace moravel {

inline constexpr int64_t kDefaultMinRateBytesPerSecond = 1024;
inline constexpr int32_t kDefaultRateWindowMs = 60000;
// The largest reply wait the front ends accept (ten minutes).
inline constexpr int32_t kMaxReplyTimeoutMs = 600000;
// The largest minimum rate they accept (1 GB/s): beyond any link.
inline constexpr int64_t kMaxMinRateBytesPerSecond = 1000000000;

struct ExchangeLimits {
  // 0: each operation's own wait (500, 1000, 3000 or 5000 ms).
  int32_t replyTimeoutMs = 0;
  // 0: no rate is asked for.
  int64_t minRateBytesPerSecond = kDefaultMinRateBytesPerSecond;
  // Tests shorten it; the front ends keep the default.
  int32_t rateWindowMs = kDefaultRateWindowMs;

  // The wait of an operation whose own is operationMs.
  int32_t ReplyWait(int32_t operationMs) const {
    return replyTimeoutMs > 0 ? replyTimeoutMs : operationMs;
  }
};

// Returned by every operation whose device did not answer within the reply
// wait ("回复超时"), and by those whose transfer fell below the rate
// ("传输过慢"). Like kExchangeCancelled, SetSpeakerMode's pass-through of the
// device's value cannot be told apart from these by value alone.
inline constexpr int kReplyTimedOut = -11;
inline constexpr int kTransferTooSlow = -12;

}  // namespace moravel
