#include "tabrix/spreadsheet/spreadsheet_commands.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <new>
#include <vector>

#include "common/platform/file_open.h"
#include "common/platform/local_time.h"
#include "common/workbook/soffice_converter.h"
#include "common/workbook/workbook_kind.h"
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

int WidthOf(std::size_t characters) {
  return static_cast<int>(std::min<long long>(kMaxColumnWidth, kPixelsPerCharacter * static_cast<long long>(characters)));
}

// The widths FillDeviceTable leaves on a table it filled from empty: each
// column 15 pixels per character of the last non-empty text in it.
void SetFilledWidths(DeviceTable& table) {
  for (int column = 0; column < kDeviceColumnCount; ++column) {
    for (int row = table.RowCount() - 1; row >= 0; --row) {
      const std::size_t length = table.CellText(row, column).size();
      if (length == 0) continue;
      table.SetColumnWidth(column, WidthOf(length));
      break;
    }
  }
}

// Rows 1..R of the sheet laid out from A1 (as workbook::UsedRangeFromA1 lays
// them out), built straight into a table that takes the read text over: a
// cell holds the TextRef the reader gave it, so a shared string stays one
// text however many cells show it.
DeviceTable TableFromSheet(workbook::TableRows read) {
  const int rowCount = read.lastUsedRow == 0 ? 0 : read.lastUsedRow - read.firstUsedRow + 1;
  DeviceTable table(std::move(read.text));
  table.ReserveRows(rowCount);
  std::size_t next = 0;  // read rows are in ascending number, each once
  for (int i = 0; i < rowCount; ++i) {
    std::array<workbook::TextRef, kDeviceColumnCount> cells{};
    cells[kColumnRowNumber] = table.AddText(DecimalText(i + 1));
    if (next < read.rows.size() && read.rows[next].number == i + 1) {
      const workbook::TableRow& row = read.rows[next++];
      for (std::uint32_t c = 0; c < row.cellCount && c + 1 < kDeviceColumnCount; ++c)
        cells[c + 1] = read.cells[row.firstCell + c];
    }
    table.AddRow(cells);
  }
  return table;
}

// The table's data columns (all but the row number), straight from its
// pool: an export never holds a second copy of the table.
class DeviceTableRows final : public SheetRowSource {
 public:
  explicit DeviceTableRows(const DeviceTable& table) : m_table(table) {}
  std::size_t RowCount() const override { return static_cast<std::size_t>(m_table.RowCount()); }
  std::size_t Width(std::size_t) const override {
    return static_cast<std::size_t>(std::max(0, m_table.ColumnCount() - 1));
  }
  std::u16string_view Text(std::size_t row, std::size_t column) const override {
    return m_table.CellText(static_cast<int>(row), static_cast<int>(column) + 1);
  }

 private:
  const DeviceTable& m_table;
};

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
    for (int j = 1; j < columns; ++j) row.emplace_back(owner.CellText(i, j));
    rows.push_back(std::move(row));
  }
}

WorkbookStatus ImportWorkbook(const std::string& path, DeviceTable& table, WorkbookTools tools) {
  try {
    // The whole table is replaced, so no stale row or duplicate number
    // survives; it is built aside so that running out of memory keeps the
    // old. The rows go straight into it, as FillDeviceTable would put them.
    DeviceTable filled;
    if (workbook::WorkbookKindOf(path) == workbook::WorkbookKind::kCsv) {
      WorkbookStatus status = ReadCsvWorkbook(path, filled);
      if (!status.ok()) return status;
    } else {
      workbook::TableRows read;
      WorkbookStatus status = workbook::ReadTableFile(path, kSheetColumnCount, tools, read);
      if (!status.ok()) return status;
      filled = TableFromSheet(std::move(read));
    }
    SetFilledWidths(filled);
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
  return WriteWorkbookFile(templatePath, DeviceTableRows(table), path, tools);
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
  host.notice = context.notice;
}

std::u16string DefaultExportName(std::time_t now, bool converterAvailable) {
  char stamp[32] = "";
  std::tm local {};
  if (!common::LocalTime(now, local) || std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local) == 0)
    stamp[0] = '\0';
  return FromUtf8(std::string(stamp) + (converterAvailable ? ".xls" : ".xlsx"));
}

bool OfferXlsxWithoutConverter(MessagePrompter& prompter, FilePicker& picker, FileDialogRequest request,
                               const std::string& converterProgram, std::u16string& path) {
  while (workbook::WorkbookKindOf(ToUtf8(path)) == workbook::WorkbookKind::kXls &&
         workbook::FindConverterProgram(converterProgram).empty()) {
    prompter.ShowMessage(u"找不到 LibreOffice（soffice），无法写出 .xls 文件。\n"
                         u"请改存为 .xlsx 文件（无需 LibreOffice）。",
                         request.title, MessageIcon::kInformation, true);
    request.initialName =
        FromUtf8(common::Utf8FromPath(common::PathFromUtf8(ToUtf8(path)).filename().replace_extension(".xlsx")));
    DirectoryKeeper keeper;
    if (!picker.PickSaveFile(request, path)) return false;
  }
  return true;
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
  if (!chosen || !OfferXlsxWithoutConverter(host.prompter, host.picker, request, host.converterProgram, path)) return;
  host.chosenPath = path;
  ExcelContext context(host.table, host.prompter, host.converterProgram);
  host.completed = ExportSpreadsheet(context, path);
}

}  // namespace tabrix
