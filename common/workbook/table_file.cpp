/*
 * Reads a table file by handing it to the reader for its kind. CSV and .xlsx take one step. An
 * .xls is first read natively, and only if that read reports number formats that General would not
 * show is it converted to .xlsx and read again, with the native rows as the fallback. The
 * temporary folder in tools is shared by the copy and the conversion and is created at most once.
 */
#include "common/workbook/table_file.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

#include "common/platform/file_open.h"
#include "common/platform/utf8_text.h"

#include "common/workbook/csv_reader.h"
#include "common/workbook/soffice_converter.h"
#include "common/workbook/workbook_kind.h"
#include "common/workbook/xls_reader.h"
#include "common/workbook/xlsx_reader.h"

namespace workbook {

WorkbookStatus ConvertXlsToXlsx(const std::string& path, const WorkbookTools& tools, std::string& xlsxPath) {
  const std::string name = FileNameOf(path);
  WorkbookStatus status = CheckWorkbookSignature(path, WorkbookKind::kXls, name);
  if (!status.ok()) return status;
  // Create is called only while no folder is held: a second call would replace the stored path,
  // and the first folder would no longer be removed.
  if (tools.tempFolder->Path().empty()) {
    std::string error;
    if (!tools.tempFolder->Create(error))
      return WorkbookFailure(WorkbookError::kWriteFailed, "无法创建临时文件夹：" + error + "。");
  }
  return ConvertWorkbook(tools.converterProgram, path, name, "xlsx", tools.tempFolder->Path(), xlsxPath);
}

namespace {

// Replaces the text already in notice. Each call in ReadXlsFile is followed by a return, so one
// read sets at most one line.
void Notify(const WorkbookTools& tools, const std::string& lineUtf8) {
  if (tools.notice != nullptr) *tools.notice = common::FromUtf8(lineUtf8);
}

WorkbookStatus ReadXlsFile(const std::string& path, const std::string& name, int columnCount,
                           const WorkbookTools& tools, TableRows& table) {
  WorkbookStatus status = CheckWorkbookSignature(path, WorkbookKind::kXls, name);
  if (!status.ok()) return status;
  std::string readable = path;
#ifdef _WIN32
  // freexl opens its file by the narrow (ANSI code page) name, which cannot
  // spell every name Windows can; such a file is read from a copy.
  if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    std::string error;
    if (tools.tempFolder->Path().empty() && !tools.tempFolder->Create(error))
      return WorkbookFailure(WorkbookError::kWriteFailed, "无法创建临时文件夹：" + error + "。");
    readable = tools.tempFolder->Path() + "/book.xls";
    std::error_code ec;
    // Overwriting lets a later read with the same temporary folder reuse the name book.xls.
    std::filesystem::copy_file(common::PathFromUtf8(path), common::PathFromUtf8(readable),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return WorkbookFailure(WorkbookError::kUnreadable, "无法读取“" + name + "”：" + ec.message() + "。");
  }
#endif
  // Set by the reader through options when the sheet's numbers have formats; it decides whether
  // the converter is tried at all.
  bool formatted = false;
  XlsReadOptions options;
  options.differsFromExcel = &formatted;
  status = ReadXlsActiveSheet(readable, name, columnCount, table, options);
  // A failed native read ends here; the converter is not used to rescue it.
  if (!status.ok() || !formatted) return status;
  // The numbers as their formats show them (0.00, #,##0, 0%) take the
  // converter; without it the native rows stand, in General.
  if (FindConverterProgram(tools.converterProgram).empty()) {
    Notify(tools, "工作簿“" + name + "”的数字带有格式，未安装LibreOffice，按常规格式读取。");
    return status;
  }
  // The second read goes into its own table, so a failed conversion or read leaves the native rows
  // in table untouched.
  std::string converted;
  TableRows read;
  // Takes the original path, not readable, so the name shown in messages is the user's file and
  // not book.xls.
  WorkbookStatus conversion = ConvertXlsToXlsx(path, tools, converted);
  if (conversion.ok()) conversion = ReadXlsxActiveSheet(converted, name, columnCount, read);
  if (!conversion.ok()) {
    Notify(tools, "工作簿“" + name + "”的数字带有格式，LibreOffice未能转换，按常规格式读取。");
    // status is still the native read's success: a failed conversion costs the number formats, not
    // the table, and is told only through the notice.
    return status;
  }
  table = std::move(read);
  Notify(tools, "工作簿“" + name + "”的数字带有格式，已用LibreOffice读取。");
  return status;
}

}  // namespace

WorkbookStatus ReadTableFile(const std::string& path, int columnCount, const WorkbookTools& tools, TableRows& table) {
  // Emptied first, so that a return before any reader has run does not leave the caller's old rows
  // behind.
  table = TableRows();
  const std::string name = FileNameOf(path);
  switch (WorkbookKindOf(path)) {
    case WorkbookKind::kCsv: {
      std::string error;
      try {
        // No file name is added, because the error from ReadCsvFile already starts with the path.
        if (!ReadCsvFile(path, table, error))
          return WorkbookFailure(WorkbookError::kMalformed, "无法读取CSV文件：" + error + "。");
      } catch (const std::bad_alloc&) {
        // Drops whatever the interrupted read may have stored, which frees memory before the
        // message is built and keeps the table empty on failure.
        table = TableRows();
        return WorkbookFailure(WorkbookError::kTooLarge, "CSV文件“" + name + "”太大，内存不足，无法读取。");
      }
      return {};
    }
    case WorkbookKind::kXls: return ReadXlsFile(path, name, columnCount, tools, table);
    default: {
      WorkbookStatus status = CheckWorkbookSignature(path, WorkbookKind::kXlsx, name);
      if (!status.ok()) return status;
      return ReadXlsxActiveSheet(path, name, columnCount, table);
    }
  }
}

}  // namespace workbook
