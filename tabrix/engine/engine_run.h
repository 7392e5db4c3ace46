// The configuration-table engine's entry: one run reads ./test.xml, plans the
// addresses, names the devices and writes ./tabrix.txt.
//
// The engine keeps one program-wide state (level and suffix names and the
// name-chain flag for the program's lifetime; special names, special
// suffixes and device records until the next run) guarded by a re-entrant
// lock, so runs from several threads are serialised. Diagnostic lines go to
// standard output (see diagnostics.h).
#pragma once

#include "tabrix/engine/engine_result.h"
#include "tabrix/engine/engine_types.h"

namespace tabrix {

// Reads test.xml and writes tabrix.txt in the current working directory.
// Returns 1 on success, 0 on failure (no document, a faulty root element, or
// tabrix.txt could not be written; an older tabrix.txt then stays as it was).
int GenerateConfigTable();

// How much of the plan RunEngine hands back. The devices of the groups carry
// their display names, a second copy of tabrix.txt in memory (about 100 MB
// at 1,000,000 devices): a caller that needs only the verdict and the
// failure leaves them out.
enum class EngineDetail { kWholePlan, kNoDevices };

// The same run, handing back what it built and, on failure, where it stopped
// and why (see engine_result.h); `result` is overwritten. tabrix.txt, the
// diagnostic lines and the return value are those of GenerateConfigTable().
int RunEngine(EngineResult& result, EngineDetail detail = EngineDetail::kWholePlan);

// Empties the per-run tables (special names, special suffixes, device
// records, area name). Level names, suffix names and the name chain stay.
void ResetEngine();

// Writes the table dump of `groups` (after BuildDeviceRecords) to tabrix.txt
// in the current working directory, through common::AtomicFile (a unique
// temporary, fsync, rename). Returns 1 when written, 0 when not (the old
// file stays).
int WriteTableDump(const GroupList& groups);

// Puts the whole engine state back as at program start: default level and
// suffix names, name chain on, empty tables. For tests and embedders that
// need independent runs.
void RestoreEngineDefaults();

}  // namespace tabrix
