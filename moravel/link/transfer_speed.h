// The speed of a finished transfer as a person reads it, for the link's
// diagnostic lines: "速度 3.9 MB/s" (1 KB = 1024 bytes; one decimal below
// ten, whole numbers above). Measured on the steady clock in microseconds,
// so a transfer of a few milliseconds still gives a true figure.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace moravel {

// UTF-8 text; empty when no time was measured (nothing to divide by).
std::string FormatTransferSpeed(int64_t bytes, std::chrono::microseconds elapsed);

}  // namespace moravel
