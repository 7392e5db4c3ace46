// ReadXlsxActiveSheet on arbitrary workbook bytes (zip and XML content alike;
// the seeds are real workbooks, so mutations reach the XML parts).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "common/workbook/xlsx_reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::WriteInput("input.xlsx", data, size);
  workbook::TableRows table;
  workbook::ReadXlsxActiveSheet("input.xlsx", "input.xlsx", 6, table);
  int previous = 0;
  for (const auto& row : table.rows) {
    if (row.cellCount != 6) abort();  // every row has columnCount texts
    if (row.number <= previous) abort();  // rows in ascending number
    previous = row.number;
  }
  return 0;
}
