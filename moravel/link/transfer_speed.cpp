/*
 * Turns a byte count and a duration into one short figure, dividing by 1024 until it fits a unit.
 */
#include "moravel/link/transfer_speed.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace moravel {

std::string FormatTransferSpeed(int64_t bytes, std::chrono::microseconds elapsed) {
  if (elapsed.count() <= 0 || bytes < 0) return {};
  static constexpr const char* kUnits[] = {"B/s", "KB/s", "MB/s", "GB/s", "TB/s"};
  double value = static_cast<double>(bytes) * 1e6 / static_cast<double>(elapsed.count());
  size_t unit = 0;
  auto shown = [](double v) { return v < 10 ? std::round(v * 10) / 10 : std::round(v); };
  // Compares the rounded figure, so 1023.6 B/s becomes 1.0 KB/s and not 1024 B/s. The last unit
  // has no upper limit.
  while (unit + 1 < std::size(kUnits) && shown(value) >= 1024) {
    value /= 1024;
    ++unit;
  }
  char text[64];
  const double figure = shown(value);
  if (figure < 10 && unit > 0) {
    std::snprintf(text, sizeof text, "速度 %.1f %s", figure, kUnits[unit]);
  } else {
    std::snprintf(text, sizeof text, "速度 %.0f %s", figure, kUnits[unit]);
  }
  return text;
}

}  // namespace moravel
