// One entry for reading a table file of any kind Tabrix and Moravel take:
// .csv as text, .xlsx natively, .xls natively too (xls_reader.h) unless its
// table's numbers carry formats only the converter shows as Excel does and
// LibreOffice is installed: then it is converted into the caller's private
// temporary folder first. The file's first bytes are checked
// against its kind before anything else is done with it.
#pragma once

#include <string>

#include "common/workbook/table_rows.h"
#include "common/workbook/temp_folder.h"
#include "common/workbook/workbook_status.h"

namespace workbook {

struct WorkbookTools {
  std::string converterProgram;  // soffice, or a path to it
  TempFolder* tempFolder;  // created on first need; borrowed
  // When given, takes a line for the user about how the file was read (an
  // .xls read through the converter for its number formats, or not).
  std::u16string* notice = nullptr;
};

// Converts an .xls file into an .xlsx copy in tools' temporary folder.
WorkbookStatus ConvertXlsToXlsx(const std::string& path, const WorkbookTools& tools, std::string& xlsxPath);

// Reads path into table: sheets give columns 1..columnCount, CSV files every
// field of each record (callers decide about further fields). Any extension
// but .csv and .xls is read as .xlsx. On failure table is empty.
WorkbookStatus ReadTableFile(const std::string& path, int columnCount, const WorkbookTools& tools, TableRows& table);

}  // namespace workbook
