// An .xls read as the table file reader does it (the compound file checked,
// then freexl and the BIFF records beside it) on arbitrary bytes; the seeds
// are real workbooks of both BIFF versions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "common/workbook/workbook_kind.h"
#include "common/workbook/xls_reader.h"

// freexl 1.0.6 loses a few bytes of a damaged file's strings inside the
// library itself (a handful of bytes per refused file, nothing of ours);
// leaks are still looked for everywhere else.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfreexl.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::WriteInput("input.xls", data, size);
  if (!workbook::CheckWorkbookSignature("input.xls", workbook::WorkbookKind::kXls, "input.xls").ok()) return 0;
  workbook::TableRows table;
  bool differs = false;
  workbook::XlsReadOptions options;
  options.differsFromExcel = &differs;
  if (!workbook::ReadXlsActiveSheet("input.xls", "input.xls", 6, table, options).ok()) {
    if (!table.rows.empty()) abort();  // a failure leaves no rows
    return 0;
  }
  int previous = 0;
  for (const auto& row : table.rows) {
    if (row.cellCount != 6) abort();  // every row has columnCount texts
    if (row.number <= previous) abort();  // rows in ascending number
    previous = row.number;
  }
  return 0;
}
