// The generate command ("生成配置表") without the window: checks the rows,
// writes test.xml, runs the engine and reports through the message prompter,
// exactly as the dialog's button does. The engine is handed in as a callable
// (GenerateConfigTable in the programs, a fake in tests) so that this library
// does not link it. Runs synchronously on the caller's thread; the engine
// reads test.xml from the current working directory, so the document is
// written there.
//
// One run at a time per working folder, across threads and programs: a run
// holds an advisory lock on kGenerateLockName there from before the document
// is written until the engine has finished, and first removes stale
// temporaries of ours left there by killed runs.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "tabrix/generate/network_check.h"
#include "tabrix/generate/segments.h"
#include "tabrix/table/device_table.h"
#include "tabrix/table/message_prompter.h"

namespace tabrix {

inline constexpr char16_t kSuccessText[] = u"success！";
inline constexpr char16_t kSuccessTitle[] = u"提示！";
inline constexpr char16_t kFolderBusyText[] = u"工作文件夹正忙：另一次生成正在进行，请稍后再试。";

inline constexpr char kGenerateLockName[] = ".tabrix-generate.lock";
// How long a run waits for another run in the same folder to finish.
inline constexpr std::chrono::milliseconds kGenerateLockWait{5000};

// How a run ended; the dialog ignores it, the command line turns it into its
// exit status.
enum class GenerateOutcome {
  kEmptyTable,    // nothing checked, written or run, no message
  kRowFault,      // the first faulty row was reported; test.xml untouched
  kWriteFailed,   // test.xml could not be written (reported); engine not run
  kEngineFailed,  // "生成失败！…" reported; the new test.xml stays
  kSuccess,       // "success！" shown
  kFolderBusy,    // another run held the folder for the whole wait (reported);
                  // nothing written or run
};

struct GenerateResult {
  GenerateOutcome outcome = GenerateOutcome::kEmptyTable;
  // What the specified box does not say, for showing beside it:
  // "<path>: <reason>" of a failed write (the document's, or the engine's
  // when it tells) or of the busy lock file. Empty when there is nothing to
  // add.
  std::string failure;
  // kEngineFailed: every network fault of the table (CheckNetworks, run
  // before the engine, which names only the first). Empty when the engine
  // failed for another reason; its own result then says why.
  std::vector<NetworkFault> networkFaults;
};

// What an engine run answers: verdict 1 for success, anything else for
// failure; failure names the file and the system's reason when the engine
// knows them (a plan that could not be written).
struct EngineVerdict {
  int verdict = 0;
  std::string failure;
};

// `engine` answers 1 for success, anything else for failure. `segments` is
// the caller's segment list, left as the writer derived it. `lockWait` is
// there for tests.
GenerateResult GenerateConfiguration(const DeviceTable& table, NetItemList& segments, bool nameChain,
                                     MessagePrompter& prompter, const std::function<int()>& engine,
                                     std::chrono::milliseconds lockWait = kGenerateLockWait);
GenerateResult GenerateConfiguration(const DeviceTable& table, NetItemList& segments, bool nameChain,
                                     MessagePrompter& prompter,
                                     const std::function<EngineVerdict()>& engine,
                                     std::chrono::milliseconds lockWait = kGenerateLockWait);
// The same for a caller with no further use for its table (the command
// line): `table` is freed, and the heap's free memory handed back to the
// system, once test.xml is written and the networks are checked, before the
// engine runs, so that the two never hold memory at once (at 1,000,000 rows
// each takes hundreds of megabytes).
GenerateResult GenerateConfiguration(DeviceTable&& table, NetItemList& segments, bool nameChain,
                                     MessagePrompter& prompter,
                                     const std::function<EngineVerdict()>& engine,
                                     std::chrono::milliseconds lockWait = kGenerateLockWait);

}  // namespace tabrix
