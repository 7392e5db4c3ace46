// Inside the console seam only: the interrupt count and the cleanup hooks
// that console_posix.cpp and console_win32.cpp share (console.cpp). All of
// it is lock-free and async-signal-safe.
#pragma once

namespace common::console {

// At the endAt-th interrupt (0: never) the process is to end.
void SetEndAt(int endAt);
// Counts one interrupt. When the process is to end now (or `ending` says it
// must anyway, a closing console window), runs the hooks, newest first, and
// returns true; the caller then ends the process its system's way.
bool CountInterrupt(bool ending = false);

}  // namespace common::console
