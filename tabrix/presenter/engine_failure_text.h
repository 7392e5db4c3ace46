// Why an engine run failed, in words, as the window shows it in both places
// (the problems panel and the plan window's cause line), so the two can never
// word it differently: the plan picture's sentence (FailureSentence), which
// names the segments and the table rows behind the failure from the run's
// result, never from its diagnostic lines. MANUAL entry i of a document
// Tabrix wrote is table row i.
#pragma once

#include <string>
#include <vector>

#include "tabrix/engine/engine_result.h"

namespace tabrix {

// Empty when the run succeeded. A failed run that says nothing of where it
// stopped (a stand-in engine) still gets a sentence: a failure is never
// shown as silence.
std::u16string DescribeEngineFailure(const EngineResult& result);

// The first table row (0-based) the failure points at, or -1.
int EngineFailureRow(const EngineResult& result);

// Every table row (0-based, ascending) behind the failure.
std::vector<int> EngineFailureRows(const EngineResult& result);

}  // namespace tabrix
