// The workbook test helpers of the shared library, seen from Tabrix's tests.
#pragma once

#include "tests/common/workbook/test_workbooks.h"

namespace tabrix::testing {
using namespace ::workbook::testing;

inline std::string TemplatePath(const std::string& name) { return std::string(TABRIX_TEMPLATE_DIR) + "/" + name; }
}  // namespace tabrix::testing
