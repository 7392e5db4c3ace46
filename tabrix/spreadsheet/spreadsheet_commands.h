// The import and export commands of Tabrix's main dialog ("打开文件" and
// "保存Excel"), free of any window: the dialog lends its device table, its
// message prompter and a file picker. A failure is shown as a message with
// the stop icon and leaves the table as it was; nothing ends the program.
// All on the user-interface thread.
#pragma once

#include <ctime>
#include <string>

#include "tabrix/spreadsheet/excel_context.h"
#include "tabrix/spreadsheet/file_picker.h"
#include "tabrix/spreadsheet/workbook_file.h"
#include "tabrix/table/device_table.h"
#include "tabrix/table/message_prompter.h"

namespace tabrix {

// The workbook layout holds the five data columns 编号..gateway in A..E.
inline constexpr int kSheetColumnCount = kDeviceColumnCount - 1;

struct SpreadsheetHost {
  DeviceTable& table;
  MessagePrompter& prompter;
  FilePicker& picker;
  std::string converterProgram = workbook::kDefaultConverterProgram;
  // Set by the commands: the file the user chose, and whether the import or
  // export went through (the window then names that file in its title).
  std::u16string chosenPath;
  bool completed = false;
  std::u16string notice;  // how an .xls was read, for the status line
};

// "打开文件": asks for a workbook (or CSV) and imports it. The current
// directory is restored when the dialog closes, whatever the user did.
void OnOpenFile(SpreadsheetHost& host);
// Both give true on success; a failure has been reported.
bool ImportSpreadsheet(ExcelContext& context, const std::u16string& path);
// Appends rows numbered from 1 at the top; each column becomes 15 pixels per
// character of the last non-empty text placed in it.
void FillDeviceTable(DeviceTable& owner, const SheetRows& rows);

// "保存Excel": asks for a file name (default DefaultExportName) and exports.
void OnSaveExcel(SpreadsheetHost& host);
bool ExportSpreadsheet(ExcelContext& context, const std::u16string& path);
// The five data texts of every table row.
void ReadDeviceTable(const DeviceTable& owner, SheetRows& rows);

// An .xls is written by LibreOffice alone. When *path is an .xls and the
// converter cannot be found, says so and opens the picker again (request,
// its name now .xlsx) so that the user may save an .xlsx instead; false when
// the user cancels. Any other path is kept as it is.
bool OfferXlsxWithoutConverter(MessagePrompter& prompter, FilePicker& picker, FileDialogRequest request,
                               const std::string& converterProgram, std::u16string& path);

// "%Y%m%d%H%M%S" of the local time, then ".xls", or ".xlsx" when LibreOffice
// is missing (an .xls could not be written).
std::u16string DefaultExportName(std::time_t now, bool converterAvailable);

// The same two operations for callers without a window (tabrix-cli): the
// status instead of a message. Import replaces the whole table on success and
// leaves it untouched on failure. Export uses the template in templateFolder.
WorkbookStatus ImportWorkbook(const std::string& path, DeviceTable& table, WorkbookTools tools);
WorkbookStatus ExportWorkbook(const DeviceTable& table, const std::string& templateFolder,
                              const std::string& path, WorkbookTools tools);

}  // namespace tabrix
