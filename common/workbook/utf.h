// The workbook readers' names for the shared UTF-8 codec.
#pragma once

#include "common/platform/utf8_text.h"

namespace workbook {

using common::AppendUtf8;
using common::FindInvalidUtf8;
using common::Utf16ToUtf8;
using common::Utf8ToUtf16;

}  // namespace workbook
