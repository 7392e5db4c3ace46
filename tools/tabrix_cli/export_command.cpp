// tabrix-cli export TABLE OUT: the button "保存Excel" without the window.
// TABLE (.csv, .xlsx or .xls) is written into a copy of the template
// SourceFile.xlsx (else SourceFile.xls) of the current directory, saved as OUT
// (.xls through LibreOffice, any other name as .xlsx). OUT is replaced only by
// a complete file.
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/platform/console.h"
#include "common/platform/file_open.h"
#include "tabrix/spreadsheet/spreadsheet_commands.h"
#include "tabrix/table/text_codec.h"
#include "tools/tabrix_cli/commands.h"
#include "tools/tabrix_cli/table_source.h"

namespace tabrix::cli {
namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailed = 4;  // any failure, with its message on standard error

int Fail(const std::string& message) {
  std::fprintf(stderr, "tabrix-cli export: %s\n", message.c_str());
  return kExitFailed;
}

}  // namespace

int RunExportCommand(int argc, char** argv) {
  if (argc != 2) return UsageError("export", "expected TABLE and OUT");
  // One step with nothing to finish gracefully: the first Ctrl+C or SIGTERM
  // runs the cleanup hooks (the converter's, which end LibreOffice and
  // remove its folder) and ends the program; OUT is never half-written.
  common::InstallInterruptHandler(/*endAt=*/1);
  const std::string tablePath = argv[0];
  const std::string outPath = argv[1];
  std::error_code ec;
  if (std::filesystem::exists(common::PathFromUtf8(outPath), ec) && std::filesystem::equivalent(common::PathFromUtf8(tablePath), common::PathFromUtf8(outPath), ec))
    return Fail("OUT must not be the TABLE file itself: " + outPath);

  DeviceTable table;
  std::string error;
  std::string notice;
  if (!LoadTableFile(tablePath, table, error, notice)) return Fail("cannot read the table: " + error);
  if (!notice.empty()) std::fprintf(stderr, "tabrix-cli export: %s\n", notice.c_str());

  TempFolder tempFolder;
  WorkbookStatus status = ExportWorkbook(table, common::Utf8FromPath(std::filesystem::current_path(ec)), outPath,
                                         WorkbookTools{workbook::kDefaultConverterProgram, &tempFolder});
  if (!status.ok()) return Fail(ToUtf8(status.message));
  return kExitSuccess;
}

}  // namespace tabrix::cli
