// ParseCsvTable on arbitrary bytes: it either fills the table or leaves it
// unchanged with an error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tabrix/table/csv_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tabrix::DeviceTable table;
  std::string error;
  const bool ok =
      tabrix::ParseCsvTable(std::string_view(reinterpret_cast<const char*>(data), size), table, error);
  if (ok != error.empty()) abort();  // a failure always says why
  return 0;
}
