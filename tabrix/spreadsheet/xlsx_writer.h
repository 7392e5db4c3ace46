// Writes the device-table layout into a copy of a template workbook: the sheet
// after the template's active sheet is the data sheet; row r of rows goes to
// sheet row r, its texts to columns A, B, ... as text cells. Every other cell,
// sheet and part keeps what the template holds; the data sheet becomes the
// active and only selected sheet. An empty text leaves its cell without value
// (its style kept). The result replaces outPath only once it is complete; the
// template is only read. Same input, same bytes.
#pragma once

#include <string>

#include "tabrix/spreadsheet/workbook_file.h"

namespace tabrix {

// templateName and outName name the files in messages.
WorkbookStatus WriteXlsxFromTemplate(const std::string& templatePath, const std::string& templateName,
                                     const SheetRowSource& rows, const std::string& outPath,
                                     const std::string& outName);
WorkbookStatus WriteXlsxFromTemplate(const std::string& templatePath, const std::string& templateName,
                                     const SheetRows& rows, const std::string& outPath,
                                     const std::string& outName);

}  // namespace tabrix
