// The file helpers Tabrix's spreadsheet exchange uses, all from the shared
// libraries: the private temporary folder and the path helpers of
// common/workbook (every file written for the user goes through
// common/platform/atomic_file.h).
#pragma once

#include "common/workbook/temp_folder.h"
#include "common/workbook/workbook_kind.h"

namespace tabrix {

using workbook::ExtensionOf;
using workbook::FileNameOf;
using workbook::TempFolder;

}  // namespace tabrix
