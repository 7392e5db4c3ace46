// POSIX side of the console: sigaction handlers for SIGINT and SIGTERM; the
// count and the hooks are console.cpp's.
#include "common/platform/console.h"

#include <signal.h>
#include <unistd.h>

#include "common/platform/console_interrupts.h"

namespace common {
namespace {

void OnInterrupt(int signal) {
  if (!console::CountInterrupt()) return;
  // Ends the process as killed by this signal once the handler returns (the
  // signal stays blocked until then).
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

}  // namespace

void InstallInterruptHandler(int endAt) {
  console::SetEndAt(endAt);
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

void UseUtf8Console() {}

bool IsTerminal(ConsoleStream stream) {
  switch (stream) {
    case ConsoleStream::kInput: return ::isatty(STDIN_FILENO) == 1;
    case ConsoleStream::kOutput: return ::isatty(STDOUT_FILENO) == 1;
    case ConsoleStream::kError: return ::isatty(STDERR_FILENO) == 1;
  }
  return false;
}

}  // namespace common
