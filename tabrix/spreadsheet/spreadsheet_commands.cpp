#include "tabrix/spreadsheet/spreadsheet_commands.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <vector>

#include "common/platform/file_open.h"
#include "common/platform/local_time.h"
#include "common/workbook/soffice_converter.h"
#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

constexpr int kPixelsPerCharacter = 15;
constexpr int kMaxColumnWidth = 0xFFFF;  // widths are 16-bit; a long text must not wrap to a tiny width

std::filesystem::path CurrentDirectory() {
  std::error_code ec;
  return std::filesystem::current_path(ec);
}

// Notes the current directory and sets it back when the dialog is done.
class DirectoryKeeper {
 public:
  DirectoryKeeper() : m_folder(CurrentDirectory()) {}
  ~DirectoryKeeper() {
    // On failure nothing better to do: the folder went away while the
    // dialog was open.
    std::error_code ec;
    if (!m_folder.empty()) std::filesystem::current_path(m_folder, ec);
  }
  DirectoryKeeper(const DirectoryKeeper&) = delete;
  DirectoryKeeper& operator=(const DirectoryKeeper&) = delete;

 private:
  std::filesystem::path m_folder;
};

void ReportFailure(MessagePrompter& prompter, const WorkbookStatus& status) {
  // The converter case keeps the original's ownerless box.
  bool hasOwner = status.code != WorkbookError::kConverterMissing;
  prompter.ShowMessage(status.message, u"错误提示！", MessageIcon::kStop, hasOwner);
}

FileDialogFilter ExcelFilter() {
  return {u"Microsoft Excel Files(*.xls *.xlsx)", {u"*.xls", u"*.xlsx"}};
}

}  // namespace

void FillDeviceTable(DeviceTable& owner, const SheetRows& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::u16string number = DecimalText(static_cast<long long>(i) + 1);
    int row = owner.InsertRow(static_cast<int>(i), number);
    owner.SetColumnWidth(0, std::min<long long>(kMaxColumnWidth, kPixelsPerCharacter * static_cast<long long>(number.size())));
    for (std::size_t j = 0; j < rows[i].size(); ++j) {
      const std::u16string& text = rows[i][j];
      int column = static_cast<int>(j) + 1;
      owner.SetCellText(row, column, text);
      if (!text.empty() && column < owner.ColumnCount())
        owner.SetColumnWidth(column, static_cast<int>(std::min<long long>(
                                         kMaxColumnWidth, kPixelsPerCharacter * static_cast<long long>(text.size()))));
    }
  }
}

void ReadDeviceTable(const DeviceTable& owner, SheetRows& rows) {
  rows.clear();
  int columns = owner.ColumnCount();
  for (int i = 0; i < owner.RowCount(); ++i) {
    std::vector<std::u16string> row;
    for (int j = 1; j < columns; ++j) row.push_back(owner.CellText(i, j));
    rows.push_back(std::move(row));
  }
}

WorkbookStatus ImportWorkbook(const std::string& path, DeviceTable& table, WorkbookTools tools) {
  try {
    SheetRows rows;
    WorkbookStatus status = ReadWorkbookFile(path, kSheetColumnCount, tools, rows);
    if (!status.ok()) return status;
    // The whole table is replaced, so no stale row or duplicate number
    // survives; it is built aside so that running out of memory keeps the old.
    DeviceTable filled;
    filled.ResetDeviceTable(kDeviceColumnCount);
    FillDeviceTable(filled, rows);
    table = std::move(filled);
    return {};
  } catch (const std::bad_alloc&) {
    return WorkbookFailure(WorkbookError::kTooLarge, "“" + FileNameOf(path) + "”太大，内存不足，无法读取。");
  }
}

WorkbookStatus ExportWorkbook(const DeviceTable& table, const std::string& templateFolder,
                              const std::string& path, WorkbookTools tools) {
  std::string templatePath;
  WorkbookStatus status = FindTemplate(templateFolder, templatePath);
  if (!status.ok()) return status;
  SheetRows rows;
  ReadDeviceTable(table, rows);
  return WriteWorkbookFile(templatePath, rows, path, tools);
}

bool ImportSpreadsheet(ExcelContext& context, const std::u16string& path) {
  WorkbookStatus status = ImportWorkbook(ToUtf8(path), context.owner, context.Tools());
  if (!status.ok()) ReportFailure(context.prompter, status);
  return status.ok();
}

bool ExportSpreadsheet(ExcelContext& context, const std::u16string& path) {
  WorkbookStatus status = ExportWorkbook(context.owner, common::Utf8FromPath(CurrentDirectory()), ToUtf8(path), context.Tools());
  if (!status.ok()) ReportFailure(context.prompter, status);
  return status.ok();
}

void OnOpenFile(SpreadsheetHost& host) {
  FileDialogRequest request;
  request.title = u"打开Excel文件";
  request.filters = {ExcelFilter(), {u"CSV Files(*.csv)", {u"*.csv"}}};
  std::u16string path;
  bool chosen = false;
  {
    DirectoryKeeper keeper;
    chosen = host.picker.PickOpenFile(request, path);
  }
  if (!chosen) return;
  host.chosenPath = path;
  ExcelContext context(host.table, host.prompter, host.converterProgram);
  host.completed = ImportSpreadsheet(context, path);
}

std::u16string DefaultExportName(std::time_t now, bool converterAvailable) {
  char stamp[32] = "";
  std::tm local {};
  if (!common::LocalTime(now, local) || std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local) == 0)
    stamp[0] = '\0';
  return FromUtf8(std::string(stamp) + (converterAvailable ? ".xls" : ".xlsx"));
}

void OnSaveExcel(SpreadsheetHost& host) {
  FileDialogRequest request;
  request.title = u"保存Excel文件";
  request.initialName = DefaultExportName(std::time(nullptr), !workbook::FindConverterProgram(host.converterProgram).empty());
  request.filters = {ExcelFilter()};
  request.confirmOverwrite = true;
  std::u16string path;
  bool chosen = false;
  {
    DirectoryKeeper keeper;
    chosen = host.picker.PickSaveFile(request, path);
  }
  if (!chosen) return;
  host.chosenPath = path;
  ExcelContext context(host.table, host.prompter, host.converterProgram);
  host.completed = ExportSpreadsheet(context, path);
}

}  // namespace tabrix
