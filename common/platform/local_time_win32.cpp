/*
 * Turns a moment into local calendar time through localtime_s, whose zero return means success.
 */
#include "common/platform/local_time.h"

namespace common {

bool LocalTime(std::time_t moment, std::tm& local) { return ::localtime_s(&local, &moment) == 0; }

}  // namespace common
