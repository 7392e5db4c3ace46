// The console and its interrupts: Ctrl+C (SIGINT) and SIGTERM on POSIX,
// console control events on Windows.
//
// Interrupts are counted: the first asks the program to stop starting new
// work, the second to cancel what runs now. Long work reads the count from
// any thread. When the count reaches the level given at installation, the
// handler runs the registered cleanup hooks and the process
// ends as killed by that signal: a converter we started is ended, its folder
// removed, and the shell sees the interrupt.
//
// Hooks run inside the signal handler, so they may call only
// async-signal-safe functions (kill, unlink, rmdir, close, write, ...): no
// allocation, no locks, no stdio. They may be added and removed from any
// thread at any time.
#pragma once

namespace common {

// How many interrupts have arrived since start-up. Async-signal-safe.
int InterruptCount();
inline bool StopRequested() { return InterruptCount() >= 1; }
inline bool CancelRequested() { return InterruptCount() >= 2; }

// Installs the handler for SIGINT and SIGTERM. At the `endAt`-th interrupt
// (0: never) the hooks run and the process ends. Call once, from main, before
// starting threads; a later call changes `endAt`.
void InstallInterruptHandler(int endAt = 2);

inline constexpr int kMaxSignalCleanups = 16;
// Registers an async-signal-safe hook for the end described above. False
// when kMaxSignalCleanups hooks are registered already.
bool AddSignalCleanup(void (*hook)());
// Unregisters a hook (when its work ended normally). Harmless when absent.
void RemoveSignalCleanup(void (*hook)());

enum class ConsoleStream { kInput, kOutput, kError };
// Whether the stream is a terminal a person watches (a console on Windows),
// not a file, a pipe or the null device: progress that rewrites its line,
// or a question that waits for an answer, is only for a terminal.
bool IsTerminal(ConsoleStream stream);

// Puts the console into UTF-8 output, so that our UTF-8 messages show as
// written (the Windows console's code page); nothing to do on POSIX.
void UseUtf8Console();

}  // namespace common
