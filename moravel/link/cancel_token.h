// A flag that another thread raises to end an exchange early. Every wait of
// the device link looks at it at least every kCancelCheckMs, so a cancelled
// exchange closes its connection and returns within about that long (a local
// disk write in progress finishes first). Thread-safe; never lowered again.
#pragma once

#include <atomic>
#include <cstdint>

namespace moravel {

inline constexpr int32_t kCancelCheckMs = 100;

class CancelToken {
 public:
  CancelToken() = default;
  CancelToken(const CancelToken&) = delete;
  CancelToken& operator=(const CancelToken&) = delete;

  void Cancel() { cancelled_.store(true, std::memory_order_release); }
  bool IsCancelled() const { return cancelled_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> cancelled_{false};
};

}  // namespace moravel
