#include "tabrix/table/csv_table.h"

#include <new>
#include <utility>

#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

constexpr int kCsvFields = kDeviceColumnCount - 1;  // every column but 序号

// The device table of parsed records, or false with the first record that
// holds more than the five fields.
bool FillFromRecords(workbook::TableRows& records, DeviceTable& table, std::string& error) {
  DeviceTable result;
  for (workbook::TableRow& record : records.rows) {
    for (std::size_t k = kCsvFields; k < record.cells.size(); ++k) {
      if (!record.cells[k].empty()) {
        error = "line " + std::to_string(record.line) + ": " + std::to_string(record.cells.size()) +
                " fields, at most 5 expected (编号, 名称, IP, mask, gateway)";
        return false;
      }
    }
    const int row = result.InsertRow(result.RowCount(), DecimalText(result.RowCount() + 1));
    for (int k = 0; k < kCsvFields && k < static_cast<int>(record.cells.size()); ++k)
      result.SetCellText(row, k + 1, std::move(record.cells[k]));
  }
  table = std::move(result);
  return true;
}

}  // namespace

bool ParseCsvTable(std::string_view bytes, DeviceTable& table, std::string& error) {
  try {
    workbook::TableRows records;
    return workbook::ParseCsv(bytes, records, error) && FillFromRecords(records, table, error);
  } catch (const std::bad_alloc&) {
    error = "too large for the memory available";
    return false;
  }
}

bool ReadCsvTable(const std::string& path, DeviceTable& table, std::string& error) {
  try {
    workbook::TableRows records;
    if (!workbook::ReadCsvFile(path, records, error)) return false;
    if (!FillFromRecords(records, table, error)) {
      error = path + ": " + error;
      return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    error = path + ": too large for the memory available";
    return false;
  }
}

}  // namespace tabrix
