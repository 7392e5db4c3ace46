/*
 * Fills a DeviceTable from a file, choosing the reader by the kind WorkbookKindOf reports: CSV is
 * read directly, both workbook kinds go through ImportWorkbook. On false, error holds the reason;
 * notice can be filled only on the workbook path.
 */
#include "tools/tabrix_cli/table_source.h"

#include <filesystem>

#include "common/platform/file_open.h"
#include "common/workbook/workbook_kind.h"
#include "tabrix/spreadsheet/spreadsheet_commands.h"
#include "tabrix/table/csv_table.h"
#include "tabrix/table/text_codec.h"

namespace tabrix::cli {

bool LoadTableFile(const std::string& path, DeviceTable& table, std::string& error, std::string& notice) {
  notice.clear();
  // A FIFO would hold the reader until someone writes to it.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(common::PathFromUtf8(path), ec);
  // A directory or FIFO stops here, but a path that does not exist passes and is left to the
  // branches below.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    error = path + ": not a file";
    return false;
  }
  const workbook::WorkbookKind kind = workbook::WorkbookKindOf(path);
  if (kind == workbook::WorkbookKind::kCsv) return ReadCsvTable(path, table, error);
  if (kind == workbook::WorkbookKind::kXlsx || kind == workbook::WorkbookKind::kXls) {
    TempFolder tempFolder;  // LibreOffice's work for .xls, removed on return
    std::u16string line;
    WorkbookStatus status =
        ImportWorkbook(path, table, WorkbookTools{workbook::kDefaultConverterProgram, &tempFolder, &line});
    // Copied before the status is tested, so the import's line reaches the caller on failure too.
    notice = ToUtf8(line);
    if (!status.ok()) error = path + ": " + ToUtf8(status.message);
    return status.ok();
  }
  error = path + ": unsupported table file type '" + workbook::ExtensionOf(path) + "' (expected .csv, .xlsx or .xls)";
  return false;
}

}  // namespace tabrix::cli
