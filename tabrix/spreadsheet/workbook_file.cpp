/*
 * Moves rows between memory and workbook files, choosing the route by the kind WorkbookKindOf
 * finds for the path. Reading sends a CSV through a DeviceTable and other kinds through
 * ReadTableFile, then cuts the result to the used range. Writing fills an .xlsx from the template;
 * an .xls target needs two more steps, a conversion in the temporary folder and an atomic write
 * over the target. The first step that fails ends the operation, and its status goes back to the
 * caller.
 */
#include "tabrix/spreadsheet/workbook_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/platform/atomic_file.h"

#include "common/platform/file_open.h"
#include "common/workbook/soffice_converter.h"
#include "tabrix/spreadsheet/xlsx_writer.h"
#include "tabrix/table/csv_table.h"
#include "tabrix/table/device_table.h"

namespace tabrix {

using workbook::ConvertWorkbook;
using workbook::ConverterMissing;
using workbook::FindConverterProgram;

namespace {

// CSV files in the sheet layout.
WorkbookStatus ReadCsvRows(const std::string& path, int columnCount, SheetRows& rows) {
  // The CSV passes through a whole DeviceTable so that the table's own reader decides what is
  // acceptable. Column 0 is no sheet column, so the copy starts at 1: with columnCount 5 it takes
  // table columns 1..5. columnCount must stay below kDeviceColumnCount.
  DeviceTable table;
  WorkbookStatus status = ReadCsvWorkbook(path, table);
  if (!status.ok()) return status;
  rows.clear();
  for (int r = 0; r < table.RowCount(); ++r) {
    std::vector<std::u16string> row;
    // Each text is copied into a string of its own, since the local table is gone once this
    // function returns.
    for (int c = 1; c <= columnCount; ++c) row.emplace_back(table.CellText(r, c));
    rows.push_back(std::move(row));
  }
  return {};
}

// tools is a copy, but tempFolder points to the caller's object, so a folder created here serves
// later calls too, which find its path set and return at once. The pointer must not be null.
WorkbookStatus EnsureTempFolder(WorkbookTools tools) {
  if (!tools.tempFolder->Path().empty()) return {};
  std::string error;
  if (!tools.tempFolder->Create(error))
    return WorkbookFailure(WorkbookError::kWriteFailed, "无法创建临时文件夹：" + error + "。");
  return {};
}

}  // namespace

WorkbookStatus ReadCsvWorkbook(const std::string& path, DeviceTable& table) {
  std::string error;
  // Whether the file exists is asked only after reading failed, to choose between the two
  // messages.
  if (!ReadCsvTable(path, table, error)) {
    if (!std::filesystem::exists(path))
      return WorkbookFailure(WorkbookError::kFileMissing, "找不到文件“" + FileNameOf(path) + "”。");
    return WorkbookFailure(WorkbookError::kMalformed, "无法读取CSV文件：" + error + "。");
  }
  return {};
}

WorkbookStatus ReadWorkbookFile(const std::string& path, int columnCount, WorkbookTools tools, SheetRows& rows) {
  // Cleared before any reading, so a failure on either route leaves rows empty and not with the
  // contents of an earlier file.
  rows.clear();
  if (workbook::WorkbookKindOf(path) == workbook::WorkbookKind::kCsv) return ReadCsvRows(path, columnCount, rows);
  workbook::TableRows table;
  WorkbookStatus status = workbook::ReadTableFile(path, columnCount, tools, table);
  if (!status.ok()) return status;
  rows = workbook::UsedRangeFromA1(table, columnCount);
  return {};
}

WorkbookStatus FindTemplate(const std::string& folder, std::string& templatePath) {
  std::error_code ec;
  // The order is the preference: with both templates present the .xlsx wins, which spares a
  // conversion. An error while probing counts as absent, and templatePath is set only when a
  // template is found.
  for (const char* name : {kTemplateXlsx, kTemplateXls}) {
    std::filesystem::path candidate = common::PathFromUtf8(folder) / name;
    if (std::filesystem::exists(candidate, ec)) {
      templatePath = common::Utf8FromPath(candidate);
      return {};
    }
  }
  return WorkbookFailure(WorkbookError::kTemplateMissing,
                         "当前目录“" + folder + "”下找不到模板文件 SourceFile.xlsx 或 SourceFile.xls，未写入任何文件。"
                         "请把模板放到该目录后再保存。");
}

WorkbookStatus WriteWorkbookFile(const std::string& templatePath, const SheetRowSource& rows,
                                 const std::string& outPath, WorkbookTools tools) {
  // Only the file that is filled changes when the template is an .xls; messages go on naming
  // templatePath, the file the user knows.
  std::string templateXlsx = templatePath;
  if (workbook::WorkbookKindOf(templatePath) == workbook::WorkbookKind::kXls) {
    WorkbookStatus status = workbook::ConvertXlsToXlsx(templatePath, tools, templateXlsx);
    if (!status.ok()) return status;
  }
  if (workbook::WorkbookKindOf(outPath) != workbook::WorkbookKind::kXls)
    return WriteXlsxFromTemplate(templateXlsx, FileNameOf(templatePath), rows, outPath, FileNameOf(outPath));

  // Written as .xlsx next to the converter's work, converted, then moved
  // beside the target and renamed over it.
  WorkbookStatus status = EnsureTempFolder(tools);
  if (!status.ok()) return status;
  // Asked before the sheet is written, so a missing converter is reported without filling a
  // template for nothing.
  if (FindConverterProgram(tools.converterProgram).empty()) return ConverterMissing();
  std::filesystem::path staging = common::PathFromUtf8(tools.tempFolder->Path()) / "export";
  std::error_code ec;
  std::filesystem::create_directories(staging, ec);
  // The intermediate file takes the target's stem: for "out/devices.xls" it is
  // "export/devices.xlsx" in the temporary folder. An empty stem would leave the bare name
  // ".xlsx".
  std::string stem = common::Utf8FromPath(common::PathFromUtf8(outPath).stem());
  if (stem.empty()) stem = "export";
  std::string xlsxPath = common::Utf8FromPath(staging / common::PathFromUtf8(stem + ".xlsx"));
  status = WriteXlsxFromTemplate(templateXlsx, FileNameOf(templatePath), rows, xlsxPath, FileNameOf(outPath));
  if (!status.ok()) return status;
  std::string xlsPath;
  status = ConvertWorkbook(tools.converterProgram, xlsxPath, FileNameOf(outPath), "xls", tools.tempFolder->Path(), xlsPath);
  if (!status.ok()) return status;
  // Moved beside the target through the one atomic write: the target keeps
  // its mode and links, and is never half-written.
  std::ifstream in(common::PathFromUtf8(xlsPath), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  // A stream that could not be opened has its fail bit set but not its end bit, so it lands here
  // and the target is not overwritten with nothing.
  if (!in.good() && !in.eof())
    return WorkbookFailure(WorkbookError::kWriteFailed, "无法保存“" + FileNameOf(outPath) + "”：无法读取转换结果。");
  if (!common::WriteFileAtomically(common::PathFromUtf8(outPath), bytes, error))
    return WorkbookFailure(WorkbookError::kWriteFailed,
                           "无法保存“" + FileNameOf(outPath) + "”：" + error + "（文件可能被其他程序占用）。");
  return {};
}

// Reads the whole file, then writes it under the longer name: "a.xlsx" gives "a.xlsx.bak",
// replacing an earlier backup. Callers must run this before they overwrite path, or the backup
// would hold the new contents.
WorkbookStatus KeepBackupCopy(const std::string& path) {
  const std::filesystem::path file = common::PathFromUtf8(path);
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return {};
  const std::string backup = path + ".bak";
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof())
    return WorkbookFailure(WorkbookError::kWriteFailed,
                           "无法保留备份“" + FileNameOf(backup) + "”：读不出“" + FileNameOf(path) + "”。");
  std::string error;
  if (!common::WriteFileAtomically(common::PathFromUtf8(backup), bytes, error))
    return WorkbookFailure(WorkbookError::kWriteFailed, "无法保留备份“" + FileNameOf(backup) + "”：" + error);
  return {};
}

}  // namespace tabrix
