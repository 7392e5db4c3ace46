/*
 * Keeps one process-wide count of stop signals that the handler raises and StopSignalCount reads;
 * nothing here sets it back to zero.
 */
#include "tools/moravel_cli/stop_signals.h"

#include <signal.h>

#include <atomic>

namespace moravel::cli {
namespace {

std::atomic<int> g_stopSignals{0};
static_assert(std::atomic<int>::is_always_lock_free, "counted in a signal handler");

void OnStopSignal(int) { g_stopSignals.fetch_add(1); }

}  // namespace

void InstallStopSignals() {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // With SA_RESTART, many blocking calls resume after the handler instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int StopSignalCount() { return g_stopSignals.load(); }

}  // namespace moravel::cli
