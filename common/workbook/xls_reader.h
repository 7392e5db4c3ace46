// Reads a table from a legacy .xls workbook (BIFF5 or BIFF8 inside an OLE2
// compound file) with libfreexl, without an office suite: the active sheet
// (the workbook window's current tab, else the first sheet), columns
// 1..columnCount, rows as xlsx_reader.h hands them back.
//
// freexl tells a cell's type, not its number format, so every number is
// written as Excel's General format shows it, and a date or time as the
// serial number General shows for it. What freexl does not tell is read
// from the workbook's BIFF records beside it: the active sheet, booleans,
// error values, formulas' cached results, and the number formats of the
// cells; a number on the table's columns under a format General does not
// show alike (0.00, #,##0, 0%, ...) is reported, so that a caller with
// LibreOffice may read the workbook through the converter instead.
//
// The workbook is untrusted input: an encrypted or damaged file is refused
// with the reason, the cells' text is bounded by table_limits.h, and a
// failure never leaves partial rows.
#pragma once

#include <string>

#include "common/workbook/table_limits.h"
#include "common/workbook/table_rows.h"
#include "common/workbook/workbook_status.h"

namespace workbook {

struct XlsReadOptions {
  TableLimits limits;
  // Set when a cell in columns 1..columnCount of the sheet read comes back
  // otherwise than Excel shows it: a number under a format other than
  // General, or a formula's text in an Excel 5 code page.
  bool* differsFromExcel = nullptr;
};

// displayName names the workbook in messages. On success every row has
// columnCount texts, rows in ascending number. path is UTF-8; freexl opens
// it by its narrow name, which on Windows must be ASCII (callers copy a
// file with another name first).
WorkbookStatus ReadXlsActiveSheet(const std::string& path, const std::string& displayName, int columnCount,
                                  TableRows& table, const XlsReadOptions& options = {});

// The serial number Excel keeps for freexl's date and time texts
// ("YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS", "HH:MM:SS") in a workbook counting
// from 1900 (or 1904); false for any other text.
bool XlsSerialFromText(const std::string& text, bool from1904, double& serial);

}  // namespace workbook
