/*
 * Turns an engine result into the window's failure sentence and table rows; success is tested
 * first, so a kNone kind reaching the second test means a failure without details.
 */
#include "tabrix/presenter/engine_failure_text.h"

#include "tabrix/plan/plan_picture.h"
#include "tabrix/table/text_codec.h"

namespace tabrix {

int EngineFailureRow(const EngineResult& result) {
  const std::vector<int>& rows = result.failure.manuals;
  return rows.empty() ? -1 : rows.front();
}

std::vector<int> EngineFailureRows(const EngineResult& result) { return result.failure.manuals; }

std::u16string DescribeEngineFailure(const EngineResult& result) {
  if (result.succeeded) return u"";
  if (result.failure.kind == EngineFailureKind::kNone) return u"配置表引擎失败，原因不明";
  return FromUtf8(FailureSentence(result.failure));
}

}  // namespace tabrix
