// Judges whether a transfer keeps a minimum rate over every window of a
// given length (a sliding window, not consecutive slices): the bytes moved
// in the last window are compared with rate × window at any moment once a
// whole window has passed since the start. Times are passed in, so the
// judgement is tested without a clock.
//
// Memory is bounded: moves closer together than a 64th of the window share
// one sample (the later time, so the judgement errs toward patience, never
// cutting off a transfer that kept the rate).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

namespace moravel {

class RateMeter {
 public:
  using Clock = std::chrono::steady_clock;

  // minBytesPerSecond 0 never judges a transfer too slow.
  RateMeter(int64_t minBytesPerSecond, int32_t windowMs);

  void Start(Clock::time_point now);
  bool Started() const { return m_started; }
  void Add(int64_t bytes, Clock::time_point now);
  // True once a whole window has passed since Start and fewer than
  // rate × window bytes moved in the last one.
  bool TooSlow(Clock::time_point now);
  // The latest moment until which a wait may last before TooSlow has to be
  // asked again; Clock::time_point::max() when the meter is off.
  Clock::time_point NextCheck(Clock::time_point now) const;

 private:
  struct Sample {
    Clock::time_point at;
    int64_t total;  // bytes moved from the start up to `at`
  };

  int64_t m_minBytesPerSecond;
  Clock::duration m_window;
  Clock::duration m_grain;
  bool m_started = false;
  Clock::time_point m_start;
  int64_t m_total = 0;
  std::deque<Sample> m_samples;
};

}  // namespace moravel
