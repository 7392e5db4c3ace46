#include "tabrix/generate/generate_command.h"

#include "tabrix/generate/document_writer.h"
#include "tabrix/generate/row_check.h"
#include "tabrix/generate/show_error.h"

namespace tabrix {

GenerateOutcome GenerateConfiguration(const DeviceTable& table, NetItemList& segments,
                                      bool nameChain, MessagePrompter& prompter,
                                      const std::function<int()>& engine) {
  if (table.RowCount() == 0) return GenerateOutcome::kEmptyTable;
  if (const TableCheck check = CheckTable(table); check.row >= 0) {
    ShowRowError(prompter, check.row, check.check);
    return GenerateOutcome::kRowFault;
  }
  // Running the engine over a stale or missing document would only produce a
  // second, misleading message.
  if (!WriteConfigurationDocument(table, segments, nameChain, prompter))
    return GenerateOutcome::kWriteFailed;
  if (engine() != 1) {
    ShowError(prompter, ErrorMessage::kGenerateFailed);
    return GenerateOutcome::kEngineFailed;
  }
  prompter.ShowMessage(kSuccessText, kSuccessTitle, MessageIcon::kNone, /*hasOwner=*/false);
  return GenerateOutcome::kSuccess;
}

}  // namespace tabrix
