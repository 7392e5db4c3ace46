// The record one engine run keeps of where it is and why it failed, filled
// by the readers and the address plan at the point where they find a fault
// (beside their diagnostic line), and handed back by GenerateConfigTable.
//
// The current report is process-wide, set by the run under the engine lock
// for its duration; outside a run there is none and the calls below do
// nothing (the module tests call the readers directly).
#pragma once

#include "tabrix/engine/engine_result.h"

namespace tabrix {

struct RunReport {
  int root = -1;  // index of the TABRIX element being read
  // Elements of these names read so far in the run.
  int netItems = 0;
  int reservations = 0;
  int manuals = 0;
  EngineFailure failure;
};

// The report of the run in progress, or nullptr.
RunReport* CurrentRunReport();

// Sets the current report for its lifetime.
class ScopedRunReport {
 public:
  explicit ScopedRunReport(RunReport* report);
  ~ScopedRunReport();
  ScopedRunReport(const ScopedRunReport&) = delete;
  ScopedRunReport& operator=(const ScopedRunReport&) = delete;

 private:
  RunReport* m_previous;
};

// The next index of an element counted by `counter` (a member of
// RunReport), or `*local` and onwards without a run.
int NextElementIndex(int RunReport::*counter, int* local);

// Records the run's failure; the first one recorded stands. The root index
// is filled in from the report.
void NoteFailure(const EngineFailure& failure);

}  // namespace tabrix
