// The generate command ("生成配置表") without the window: checks the rows,
// writes test.xml, runs the engine and reports through the message prompter,
// exactly as the dialog's button does. The engine is handed in as a callable
// (GenerateConfigTable in the programs, a fake in tests) so that this library
// does not link it. Runs synchronously on the caller's thread; the engine
// reads test.xml from the current working directory, so the document is
// written there.
#pragma once

#include <functional>
#include <string>

#include "tabrix/generate/segments.h"
#include "tabrix/table/device_table.h"
#include "tabrix/table/message_prompter.h"

namespace tabrix {

inline constexpr char16_t kSuccessText[] = u"success！";
inline constexpr char16_t kSuccessTitle[] = u"提示！";

// How a run ended; the dialog ignores it, the command line turns it into its
// exit status.
enum class GenerateOutcome {
  kEmptyTable,    // nothing checked, written or run, no message
  kRowFault,      // the first faulty row was reported; test.xml untouched
  kWriteFailed,   // test.xml could not be written (reported); engine not run
  kEngineFailed,  // "生成失败！…" reported; the new test.xml stays
  kSuccess,       // "success！" shown
};

struct GenerateResult {
  GenerateOutcome outcome = GenerateOutcome::kEmptyTable;
  // What the specified box does not say, for showing beside it:
  // "<path>: <reason>" of a failed write (the document's, or the engine's
  // when it tells). Empty when there is nothing to add.
  std::string failure;
};

// What an engine run answers: verdict 1 for success, anything else for
// failure; failure names the file and the system's reason when the engine
// knows them (a plan that could not be written).
struct EngineVerdict {
  int verdict = 0;
  std::string failure;
};

// `engine` answers 1 for success, anything else for failure. `segments` is
// the caller's segment list, left as the writer derived it.
GenerateResult GenerateConfiguration(const DeviceTable& table, NetItemList& segments, bool nameChain,
                                     MessagePrompter& prompter, const std::function<int()>& engine);
GenerateResult GenerateConfiguration(const DeviceTable& table, NetItemList& segments, bool nameChain,
                                     MessagePrompter& prompter,
                                     const std::function<EngineVerdict()>& engine);

}  // namespace tabrix
