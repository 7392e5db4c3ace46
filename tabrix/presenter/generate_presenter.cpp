/*
 * Runs the generate command as long work and translates its outcome into a GenerateView. The
 * engine callback fills m_result during that work, and the failure text and rows are read from it
 * only after Run has returned.
 */
#include "tabrix/presenter/generate_presenter.h"

#include "tabrix/generate/generate_command.h"
#include "tabrix/presenter/engine_failure_text.h"
#include "tabrix/table/text_codec.h"

namespace tabrix {

GenerateView GeneratePresenter::Generate(const DeviceTable& table, NetItemList& segments, bool nameChain) {
  GenerateView view;
  m_result = EngineResult{};
  // Resetting first keeps an earlier run's failure from showing again when this run stops before
  // the engine starts.
  m_result.succeeded = true;  // a stand-in engine tells nothing more
  GenerateResult result;
  if (!m_work.Run(u"正在生成配置表…", [&] {
        result = GenerateConfiguration(table, segments, nameChain, m_prompter,
                                       std::function<int()>([this] { return m_engine(m_result); }));
      }))
    return view;
  view.ran = true;
  view.status = FromUtf8(result.failure);
  if (result.outcome == GenerateOutcome::kEngineFailed) {
    view.engineFailure = DescribeEngineFailure(m_result);
    view.engineFailureRows = EngineFailureRows(m_result);
  }
  view.showPlan = result.outcome == GenerateOutcome::kSuccess || result.outcome == GenerateOutcome::kEngineFailed;
  return view;
}

}  // namespace tabrix
