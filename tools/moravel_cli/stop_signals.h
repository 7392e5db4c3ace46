// Ctrl+C and SIGTERM for a batch: the handler only counts them; the batch's
// monitor loop reads the count and turns the first into a stop and the
// second into a cancel. Until then the signals no longer end the program.
// (A stand-in for the shared console seam of common/platform.)
#pragma once

namespace moravel::cli {

void InstallStopSignals();
// How many SIGINT/SIGTERM arrived since InstallStopSignals.
int StopSignalCount();

}  // namespace moravel::cli
