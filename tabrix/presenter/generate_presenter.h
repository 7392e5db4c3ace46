// 生成配置表 as the window runs it: the generate command off the window's
// thread, then what its outcome means for the window, as data: the status
// line's addition, the engine's failure for the problems list (in the one
// wording the plan window shows too), and whether the plan window gets the
// run's result.
//
// Borrows the prompter and the long work; both must outlive it.
// User-interface thread; the engine runs inside the long work.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tabrix/engine/engine_result.h"
#include "tabrix/generate/segments.h"
#include "tabrix/presenter/save_presenter.h"
#include "tabrix/table/device_table.h"
#include "tabrix/table/message_prompter.h"

namespace tabrix {

// An engine run: answers 1 for success, 0 for failure, and fills `result`
// (found as a succeeded run by a stand-in that tells nothing more).
using EngineRun = std::function<int(EngineResult& result)>;

struct GenerateView {
  bool ran = false;  // false: the long work broke down (reported); nothing else changes
  std::u16string status;  // what the box did not say ("<path>: <reason>"); empty: none
  // Why the engine failed, for the problems list; empty text clears it.
  std::u16string engineFailure;
  std::vector<int> engineFailureRows;
  bool showPlan = false;  // the engine ran: the plan window shows its result
};

class GeneratePresenter {
 public:
  GeneratePresenter(MessagePrompter& prompter, LongWork& work, EngineRun engine)
      : m_prompter(prompter), m_work(work), m_engine(std::move(engine)) {}

  // Checks, writes test.xml and runs the engine over `table`; `segments`
  // is left as the writer derived it.
  GenerateView Generate(const DeviceTable& table, NetItemList& segments, bool nameChain);
  // The last engine run's result (a succeeded empty one before any).
  const EngineResult& Result() const { return m_result; }

 private:
  MessagePrompter& m_prompter;
  LongWork& m_work;
  EngineRun m_engine;
  // Written by the run on the worker thread, read after it ended.
  EngineResult m_result;
};

}  // namespace tabrix
