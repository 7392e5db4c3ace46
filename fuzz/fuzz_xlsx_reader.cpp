// ReadXlsxActiveSheet on arbitrary workbook bytes (zip and XML content alike;
// the seeds are real workbooks, so mutations reach the XML parts).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "tabrix/spreadsheet/xlsx_reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::WriteInput("input.xlsx", data, size);
  tabrix::SheetRows rows;
  tabrix::ReadXlsxActiveSheet("input.xlsx", "input.xlsx", 6, rows);
  for (const auto& row : rows) {
    if (row.size() != 6) abort();  // every row has columnCount texts
  }
  return 0;
}
