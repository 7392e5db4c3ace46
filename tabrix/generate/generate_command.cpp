#include "tabrix/generate/generate_command.h"

#include <filesystem>
#include <system_error>

#include "common/platform/atomic_file.h"
#include "common/platform/file_lock.h"
#include "common/platform/file_open.h"
#include "common/platform/freed_memory.h"
#include "tabrix/generate/document_writer.h"
#include "tabrix/generate/row_check.h"
#include "tabrix/generate/show_error.h"

namespace tabrix {
namespace {

// The working folder, named in full so that a failure says which folder it
// was.
std::filesystem::path WorkingFolder() {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path(".") : folder;
}

// The run; `release`, when given, frees the caller's table before the
// engine runs.
GenerateResult Generate(const DeviceTable& table, NetItemList& segments, bool nameChain,
                        MessagePrompter& prompter, const std::function<EngineVerdict()>& engine,
                        std::chrono::milliseconds lockWait, const std::function<void()>& release) {
  GenerateResult result;
  if (table.RowCount() == 0) return result;
  if (const TableCheck check = CheckTable(table); check.row >= 0) {
    ShowRowError(prompter, check.row, check.check);
    result.outcome = GenerateOutcome::kRowFault;
    return result;
  }
  const std::filesystem::path folder = WorkingFolder();
  // Held until the engine has written the plan: two runs must not leave the
  // document of one and the plan of the other.
  common::FileLock lock;
  switch (lock.Lock(folder / kGenerateLockName, lockWait)) {
    case common::LockStatus::kLocked: break;
    case common::LockStatus::kBusy:
      prompter.ShowMessage(kFolderBusyText, kErrorTitle, MessageIcon::kWarning, /*hasOwner=*/false);
      result.outcome = GenerateOutcome::kFolderBusy;
      result.failure = lock.Error();
      return result;
    case common::LockStatus::kFailed:
      // A folder that cannot take the lock file cannot take the document.
      ShowError(prompter, ErrorMessage::kOpenDocumentFailed);
      result.outcome = GenerateOutcome::kWriteFailed;
      result.failure = lock.Error();
      return result;
  }
  common::RemoveStaleTemporaries(folder);
  // Running the engine over a stale or missing document would only produce a
  // second, misleading message.
  if (!WriteConfigurationDocument(table, segments, nameChain, prompter,
                                  common::Utf8FromPath(folder / kConfigurationDocumentName), &result.failure)) {
    result.outcome = GenerateOutcome::kWriteFailed;
    return result;
  }
  // The engine stops at the first network fault; this names them all.
  std::vector<NetworkFault> networkFaults = CheckNetworks(table);
  if (release) release();
  EngineVerdict verdict = engine();
  // The window's box waits for the user; the folder is free meanwhile.
  lock.Unlock();
  if (verdict.verdict != 1) {
    ShowError(prompter, ErrorMessage::kGenerateFailed);
    result.outcome = GenerateOutcome::kEngineFailed;
    result.failure = std::move(verdict.failure);
    result.networkFaults = std::move(networkFaults);
    return result;
  }
  prompter.ShowMessage(kSuccessText, kSuccessTitle, MessageIcon::kNone, /*hasOwner=*/false);
  result.outcome = GenerateOutcome::kSuccess;
  return result;
}

}  // namespace

GenerateResult GenerateConfiguration(const DeviceTable& table, NetItemList& segments, bool nameChain,
                                     MessagePrompter& prompter,
                                     const std::function<EngineVerdict()>& engine,
                                     std::chrono::milliseconds lockWait) {
  return Generate(table, segments, nameChain, prompter, engine, lockWait, nullptr);
}

GenerateResult GenerateConfiguration(DeviceTable&& table, NetItemList& segments, bool nameChain,
                                     MessagePrompter& prompter,
                                     const std::function<EngineVerdict()>& engine,
                                     std::chrono::milliseconds lockWait) {
  return Generate(table, segments, nameChain, prompter, engine, lockWait, [&table] {
    { const DeviceTable released = std::move(table); }
    common::ReleaseFreedHeap();
  });
}

GenerateResult GenerateConfiguration(const DeviceTable& table, NetItemList& segments, bool nameChain,
                                     MessagePrompter& prompter, const std::function<int()>& engine,
                                     std::chrono::milliseconds lockWait) {
  return GenerateConfiguration(table, segments, nameChain, prompter,
                               std::function<EngineVerdict()>([&engine] { return EngineVerdict{engine(), {}}; }),
                               lockWait);
}

}  // namespace tabrix
