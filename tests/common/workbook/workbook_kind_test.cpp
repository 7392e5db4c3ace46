#include "common/workbook/workbook_kind.h"

#include <gtest/gtest.h>

namespace workbook {
namespace {

// Every program picks its reader (and the report its writer) here.
TEST(WorkbookKind, ChosenByTheLastExtensionWhateverItsCase) {
  const struct {
    const char* path;
    WorkbookKind kind;
  } cases[] = {
      {"devices.csv", WorkbookKind::kCsv},
      {"DEVICES.CSV", WorkbookKind::kCsv},
      {"项目/设备表.xlsx", WorkbookKind::kXlsx},
      {"book.XlSx", WorkbookKind::kXlsx},
      {"old/book.xls", WorkbookKind::kXls},
      {"report.csv.bak", WorkbookKind::kOther},
      {"book.xlsm", WorkbookKind::kOther},
      {"list.txt", WorkbookKind::kOther},
      {"folder.xlsx/list", WorkbookKind::kOther},
      {".csv", WorkbookKind::kOther},  // a hidden file's name, not an extension
      {"devices", WorkbookKind::kOther},
      {"", WorkbookKind::kOther},
  };
  for (const auto& c : cases) EXPECT_EQ(WorkbookKindOf(c.path), c.kind) << '"' << c.path << '"';
}

}  // namespace
}  // namespace workbook
