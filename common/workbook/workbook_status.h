// The outcome of a workbook read or write: a code callers can tell apart and
// a message for the technician naming the file and what to do. Messages are
// Chinese like the rest of Tabrix's window.
#pragma once

#include <string>

namespace workbook {

enum class WorkbookError {
  kNone,
  kFileMissing,       // the workbook (or template) does not exist
  kUnreadable,        // exists but cannot be opened: locked, no permission
  kNotWorkbook,       // not a zip, or no workbook inside
  kMalformed,         // a part is missing, broken XML, bad index or reference
  kTooLarge,          // a part would inflate beyond our limits (zip bomb)
  kTemplateMissing,   // no SourceFile.xlsx / SourceFile.xls in the folder
  kNoDataSheet,       // the template has no sheet after its active sheet
  kConverterMissing,  // LibreOffice's soffice is not installed
  kConverterFailed,   // soffice ran but gave no result
  kWriteFailed,       // the result could not be saved
  kRowsReferenced,    // rows would move under something that names them by position
  kCellTooLong,       // a cell holds more text than Excel lets a cell hold
  kTableTooLarge,     // the cells' text together is over the table's limit
};

struct WorkbookStatus {
  WorkbookError code = WorkbookError::kNone;
  std::u16string message;

  bool ok() const { return code == WorkbookError::kNone; }
};

// messageUtf8 is converted once here so the sources can hold readable text.
WorkbookStatus WorkbookFailure(WorkbookError code, const std::string& messageUtf8);

}  // namespace workbook
