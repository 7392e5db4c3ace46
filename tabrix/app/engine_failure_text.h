// Why an engine run failed, in words for the problems panel: the segments,
// rows or entries involved, from the run's result (engine_result.h), never
// from its diagnostic lines. MANUAL entry i of a document Tabrix wrote is
// table row i, so a faulty entry is named by its row.
#pragma once

#include <string>

#include "tabrix/engine/engine_result.h"

namespace tabrix {

// Empty when the run succeeded.
std::u16string DescribeEngineFailure(const EngineResult& result);

// The table row (0-based) the failure points at, or -1.
int EngineFailureRow(const EngineResult& result);

}  // namespace tabrix
