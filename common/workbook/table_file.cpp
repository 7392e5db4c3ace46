#include "common/workbook/table_file.h"

#include <new>

#include "common/workbook/csv_reader.h"
#include "common/workbook/soffice_converter.h"
#include "common/workbook/workbook_kind.h"
#include "common/workbook/xlsx_reader.h"

namespace workbook {

WorkbookStatus ConvertXlsToXlsx(const std::string& path, const WorkbookTools& tools, std::string& xlsxPath) {
  const std::string name = FileNameOf(path);
  WorkbookStatus status = CheckWorkbookSignature(path, WorkbookKind::kXls, name);
  if (!status.ok()) return status;
  if (tools.tempFolder->Path().empty()) {
    std::string error;
    if (!tools.tempFolder->Create(error))
      return WorkbookFailure(WorkbookError::kWriteFailed, "无法创建临时文件夹：" + error + "。");
  }
  return ConvertWorkbook(tools.converterProgram, path, name, "xlsx", tools.tempFolder->Path(), xlsxPath);
}

WorkbookStatus ReadTableFile(const std::string& path, int columnCount, const WorkbookTools& tools, TableRows& table) {
  table = TableRows();
  const std::string name = FileNameOf(path);
  switch (WorkbookKindOf(path)) {
    case WorkbookKind::kCsv: {
      std::string error;
      try {
        if (!ReadCsvFile(path, table, error))
          return WorkbookFailure(WorkbookError::kMalformed, "无法读取CSV文件：" + error + "。");
      } catch (const std::bad_alloc&) {
        table = TableRows();
        return WorkbookFailure(WorkbookError::kTooLarge, "CSV文件“" + name + "”太大，内存不足，无法读取。");
      }
      return {};
    }
    case WorkbookKind::kXls: {
      std::string converted;
      WorkbookStatus status = ConvertXlsToXlsx(path, tools, converted);
      if (!status.ok()) return status;
      return ReadXlsxActiveSheet(converted, name, columnCount, table);
    }
    default: {
      WorkbookStatus status = CheckWorkbookSignature(path, WorkbookKind::kXlsx, name);
      if (!status.ok()) return status;
      return ReadXlsxActiveSheet(path, name, columnCount, table);
    }
  }
}

}  // namespace workbook
