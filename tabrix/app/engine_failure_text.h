// Why an engine run failed, in words for the problems panel: the plan
// picture's sentence (FailureSentence), which names the segments and the
// table rows behind the failure from the run's result, never from its
// diagnostic lines. MANUAL entry i of a document Tabrix wrote is table row i.
#pragma once

#include <string>
#include <vector>

#include "tabrix/engine/engine_result.h"

namespace tabrix {

// Empty when the run succeeded.
std::u16string DescribeEngineFailure(const EngineResult& result);

// The first table row (0-based) the failure points at, or -1.
int EngineFailureRow(const EngineResult& result);

// Every table row (0-based, ascending) behind the failure.
std::vector<int> EngineFailureRows(const EngineResult& result);

}  // namespace tabrix
