// POSIX side of the console: sigaction handlers for SIGINT and SIGTERM over
// lock-free atomics (the only shared state a handler may touch).
#include "common/platform/console.h"

#include <signal.h>

#include <atomic>

namespace common {
namespace {

using Hook = void (*)();

std::atomic<int> g_count{0};
std::atomic<int> g_endAt{0};
std::atomic<Hook> g_hooks[kMaxSignalCleanups];

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<Hook>::is_always_lock_free,
              "a signal handler may only use lock-free atomics");

void OnInterrupt(int signal) {
  const int count = g_count.fetch_add(1) + 1;
  const int endAt = g_endAt.load();
  if (endAt == 0 || count < endAt) return;
  for (int i = kMaxSignalCleanups - 1; i >= 0; --i)
    if (const Hook hook = g_hooks[i].exchange(nullptr)) hook();
  // Ends the process as killed by this signal once the handler returns (the
  // signal stays blocked until then).
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

}  // namespace

int InterruptCount() { return g_count.load(); }

void InstallInterruptHandler(int endAt) {
  g_endAt.store(endAt);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // The other interrupt waits while one is handled, so hooks never run twice
  // at once.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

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

void UseUtf8Console() {}

}  // namespace common
