/*
 * Builds a failed WorkbookStatus, converting its UTF-8 message to the status's UTF-16.
 */
#include "tabrix/spreadsheet/workbook_status.h"

#include "tabrix/table/text_codec.h"

namespace tabrix {

WorkbookStatus WorkbookFailure(WorkbookError code, const std::string& messageUtf8) {
  return WorkbookStatus{code, FromUtf8(messageUtf8)};
}

}  // namespace tabrix
