#include "moravel/link/rate_meter.h"

#include <algorithm>

namespace moravel {

RateMeter::RateMeter(int64_t minBytesPerSecond, int32_t windowMs)
    : m_minBytesPerSecond(std::max<int64_t>(minBytesPerSecond, 0)),
      m_window(std::chrono::milliseconds(std::max<int32_t>(windowMs, 1))),
      m_grain(std::max<Clock::duration>(m_window / 64, std::chrono::milliseconds(1))) {}

void RateMeter::Start(Clock::time_point now) {
  m_started = true;
  m_start = now;
  m_total = 0;
  m_samples.clear();
  m_samples.push_back({now, 0});
}

void RateMeter::Add(int64_t bytes, Clock::time_point now) {
  if (!m_started || bytes <= 0) return;
  m_total += bytes;
  // The first sample is the start itself and never moves.
  if (m_samples.size() > 1 && now - m_samples.back().at < m_grain) {
    m_samples.back() = {now, m_total};
  } else {
    m_samples.push_back({now, m_total});
  }
}

bool RateMeter::TooSlow(Clock::time_point now) {
  if (!m_started || m_minBytesPerSecond == 0 || now - m_start < m_window) return false;
  const Clock::time_point from = now - m_window;
  // Keep the last sample at or before the window's start: its total is what
  // had moved by then.
  while (m_samples.size() > 1 && m_samples[1].at <= from) m_samples.pop_front();
  const int64_t moved = m_total - m_samples.front().total;
  const int64_t windowMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(m_window).count();
  // bytes/s × ms ÷ 1000 without losing the fraction of small rates.
  return moved * 1000 < m_minBytesPerSecond * windowMs;
}

RateMeter::Clock::time_point RateMeter::NextCheck(Clock::time_point now) const {
  if (!m_started || m_minBytesPerSecond == 0) return Clock::time_point::max();
  if (now - m_start < m_window) return m_start + m_window;
  return now + m_grain;
}

}  // namespace moravel
