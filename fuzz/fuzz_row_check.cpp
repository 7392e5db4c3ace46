// The row check on arbitrary cell texts: the input is cut into cells at
// 0x1F and into rows at 0x1E, each cell read as UTF-16LE. CheckTable must
// agree with CheckRow run from the top.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tabrix/generate/row_check.h"
#include "tabrix/table/device_table.h"

namespace {

std::u16string Cell(const std::string& bytes) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                         (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tabrix::DeviceTable table;
  int row = table.InsertRow(0, u"1");
  int column = tabrix::kColumnDeviceNumber;
  std::string cell;
  auto flush = [&] {
    if (column <= tabrix::kColumnGateway) table.SetCellText(row, column, Cell(cell));
    cell.clear();
  };
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0x1F) {
      flush();
      ++column;
    } else if (data[i] == 0x1E) {
      flush();
      row = table.InsertRow(table.RowCount(), u"");
      column = tabrix::kColumnDeviceNumber;
    } else {
      cell.push_back(static_cast<char>(data[i]));
    }
  }
  flush();

  const tabrix::TableCheck whole = tabrix::CheckTable(table);
  int firstFault = -1;
  tabrix::RowCheck fault;
  for (int r = 0; r < table.RowCount(); ++r) {
    const tabrix::RowCheck check = tabrix::CheckRow(table, r);
    if (check.result != tabrix::RowCheckResult::kPass) {
      firstFault = r;
      fault = check;
      break;
    }
  }
  if (whole.row != firstFault) abort();
  if (firstFault >= 0 &&
      (whole.check.result != fault.result || whole.check.earlierRow != fault.earlierRow)) {
    abort();
  }
  return 0;
}
