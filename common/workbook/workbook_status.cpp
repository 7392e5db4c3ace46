#include "common/workbook/workbook_status.h"

#include "common/platform/utf8_text.h"

namespace workbook {

WorkbookStatus WorkbookFailure(WorkbookError code, const std::string& messageUtf8) {
  return WorkbookStatus{code, common::FromUtf8(messageUtf8)};
}

}  // namespace workbook
