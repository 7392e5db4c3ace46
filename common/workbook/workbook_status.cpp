#include "common/workbook/workbook_status.h"

#include "common/workbook/utf.h"

namespace workbook {

WorkbookStatus WorkbookFailure(WorkbookError code, const std::string& messageUtf8) {
  return WorkbookStatus{code, Utf8ToUtf16(messageUtf8)};
}

}  // namespace workbook
