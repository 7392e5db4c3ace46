#include "tabrix/generate/generate_command.h"

#include <filesystem>
#include <system_error>

#include "tabrix/generate/document_writer.h"
#include "tabrix/generate/row_check.h"
#include "tabrix/generate/show_error.h"

namespace tabrix {
namespace {

// The document in the working folder, named in full so that a failure says
// which folder it was.
std::string DocumentPath() {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::current_path(ec);
  return ec ? std::string(kConfigurationDocumentName) : (folder / kConfigurationDocumentName).string();
}

}  // namespace

GenerateResult GenerateConfiguration(const DeviceTable& table, NetItemList& segments, bool nameChain,
                                     MessagePrompter& prompter,
                                     const std::function<EngineVerdict()>& engine) {
  GenerateResult result;
  if (table.RowCount() == 0) return result;
  if (const TableCheck check = CheckTable(table); check.row >= 0) {
    ShowRowError(prompter, check.row, check.check);
    result.outcome = GenerateOutcome::kRowFault;
    return result;
  }
  // Running the engine over a stale or missing document would only produce a
  // second, misleading message.
  if (!WriteConfigurationDocument(table, segments, nameChain, prompter, DocumentPath(),
                                  &result.failure)) {
    result.outcome = GenerateOutcome::kWriteFailed;
    return result;
  }
  EngineVerdict verdict = engine();
  if (verdict.verdict != 1) {
    ShowError(prompter, ErrorMessage::kGenerateFailed);
    result.outcome = GenerateOutcome::kEngineFailed;
    result.failure = std::move(verdict.failure);
    return result;
  }
  prompter.ShowMessage(kSuccessText, kSuccessTitle, MessageIcon::kNone, /*hasOwner=*/false);
  result.outcome = GenerateOutcome::kSuccess;
  return result;
}

GenerateResult GenerateConfiguration(const DeviceTable& table, NetItemList& segments, bool nameChain,
                                     MessagePrompter& prompter, const std::function<int()>& engine) {
  return GenerateConfiguration(table, segments, nameChain, prompter,
                               std::function<EngineVerdict()>([&engine] { return EngineVerdict{engine(), {}}; }));
}

}  // namespace tabrix
