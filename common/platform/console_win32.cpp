// Windows side of the console: a console control handler for Ctrl+C,
// Ctrl+Break and the console window being closed. Windows runs the handler
// on a thread of its own, not inside an interrupted thread, so the hooks'
// async-signal-safety is more than it needs; the same hooks serve both.
//
// An ending interrupt exits with STATUS_CONTROL_C_EXIT, the status cmd.exe
// and PowerShell know as "ended by Ctrl+C".
#include "common/platform/console.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "common/platform/console_interrupts.h"

namespace common {
namespace {

// The console's output code page before UseUtf8Console, 0 when unchanged.
std::atomic<UINT> g_savedOutputCodePage{0};

void RestoreConsole() {
  const UINT saved = g_savedOutputCodePage.exchange(0);
  if (saved != 0) ::SetConsoleOutputCP(saved);
}

BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      break;
    default:
      return FALSE;  // log-off and shut-down: Windows' default
  }
  if (!console::CountInterrupt(event == CTRL_CLOSE_EVENT)) return TRUE;
  RestoreConsole();
  ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace

void InstallInterruptHandler(int endAt) {
  console::SetEndAt(endAt);
  static const bool installed = ::SetConsoleCtrlHandler(OnControl, TRUE) != FALSE;
  (void)installed;
}

void UseUtf8Console() {
  // Only a real console has a code page; output into a pipe or file is
  // bytes as written.
  const UINT current = ::GetConsoleOutputCP();
  if (current == 0 || current == CP_UTF8) return;
  if (!::SetConsoleOutputCP(CP_UTF8)) return;
  UINT none = 0;
  if (g_savedOutputCodePage.compare_exchange_strong(none, current)) std::atexit(RestoreConsole);
}

bool IsTerminal(ConsoleStream stream) {
  DWORD which = STD_INPUT_HANDLE;
  if (stream == ConsoleStream::kOutput) which = STD_OUTPUT_HANDLE;
  if (stream == ConsoleStream::kError) which = STD_ERROR_HANDLE;
  // _isatty also says yes for NUL (any character device); only a console
  // has a console mode.
  DWORD mode = 0;
  const HANDLE handle = ::GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != FALSE;
}

}  // namespace common
