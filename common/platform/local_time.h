// The local calendar time of a moment (localtime_r on POSIX, localtime_s on
// Windows): thread-safe, unlike std::localtime.
#pragma once

#include <ctime>

namespace common {

// False when the moment cannot be represented.
bool LocalTime(std::time_t moment, std::tm& local);

}  // namespace common
