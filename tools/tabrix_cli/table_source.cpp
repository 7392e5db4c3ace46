#include "tools/tabrix_cli/table_source.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/platform/file_open.h"
#include "tabrix/spreadsheet/spreadsheet_commands.h"
#include "tabrix/table/csv_table.h"
#include "tabrix/table/text_codec.h"

namespace tabrix::cli {
namespace {

std::string LowerExtension(const std::string& path) {
  std::string extension = common::Utf8FromPath(common::PathFromUtf8(path).extension());
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

}  // namespace

bool LoadTableFile(const std::string& path, DeviceTable& table, std::string& error) {
  // A FIFO would hold the reader until someone writes to it.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(common::PathFromUtf8(path), ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    error = path + ": not a file";
    return false;
  }
  const std::string extension = LowerExtension(path);
  if (extension == ".csv") return ReadCsvTable(path, table, error);
  if (extension == ".xlsx" || extension == ".xls") {
    TempFolder tempFolder;  // LibreOffice's work for .xls, removed on return
    WorkbookStatus status = ImportWorkbook(path, table, WorkbookTools{workbook::kDefaultConverterProgram, &tempFolder});
    if (!status.ok()) error = path + ": " + ToUtf8(status.message);
    return status.ok();
  }
  error = path + ": unsupported table file type '" + extension + "' (expected .csv, .xlsx or .xls)";
  return false;
}

}  // namespace tabrix::cli
