/*
 * Fills the caller's tm and turns localtime_r's null result into false.
 */
#include "common/platform/local_time.h"

namespace common {

bool LocalTime(std::time_t moment, std::tm& local) { return ::localtime_r(&moment, &local) != nullptr; }

}  // namespace common
