// The interrupt count and the cleanup hooks, the same on every system, over
// lock-free atomics (the only shared state a signal handler may touch).
#include "common/platform/console.h"

#include <atomic>

#include "common/platform/console_interrupts.h"

namespace common {
namespace {

using Hook = void (*)();

std::atomic<int> g_count{0};
std::atomic<int> g_endAt{0};
std::atomic<Hook> g_hooks[kMaxSignalCleanups];

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<Hook>::is_always_lock_free,
              "a signal handler may only use lock-free atomics");

}  // namespace

namespace console {

void SetEndAt(int endAt) { g_endAt.store(endAt); }

bool CountInterrupt(bool ending) {
  const int count = g_count.fetch_add(1) + 1;
  const int endAt = g_endAt.load();
  if (!ending && (endAt == 0 || count < endAt)) return false;
  for (int i = kMaxSignalCleanups - 1; i >= 0; --i)
    if (const Hook hook = g_hooks[i].exchange(nullptr)) hook();
  return true;
}

}  // namespace console

int InterruptCount() { return g_count.load(); }

bool AddSignalCleanup(void (*hook)()) {
  for (std::atomic<Hook>& slot : g_hooks) {
    Hook empty = nullptr;
    if (slot.compare_exchange_strong(empty, hook)) return true;
  }
  return false;
}

void RemoveSignalCleanup(void (*hook)()) {
  for (std::atomic<Hook>& slot : g_hooks) {
    Hook expected = hook;
    if (slot.compare_exchange_strong(expected, nullptr)) return;
  }
}

}  // namespace common
