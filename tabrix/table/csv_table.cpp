/*
 * Builds a device table from the records the shared CSV parser delivers. Both entry points parse
 * into a local TableRows and hand it to FillFromRecords, which checks the records, takes their
 * text pool over and adds one row per record. The caller's table is assigned only as the last
 * step, so a fault or a lack of memory leaves it as it was.
 */
#include "tabrix/table/csv_table.h"

#include <new>
#include <utility>

#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

constexpr int kCsvFields = kDeviceColumnCount - 1;  // every column but 序号

// The device table of parsed records, or false with the first record that
// holds more than the five fields. The table takes the records' text over.
bool FillFromRecords(workbook::TableRows& records, DeviceTable& table, std::string& error) {
  for (const workbook::TableRow& record : records.rows) {
    // Surplus fields are tolerated while empty: a,b,c,d,e,, passes, but a,b,c,d,e,x is refused
    // with a count of 6.
    for (std::size_t k = kCsvFields; k < record.cellCount; ++k) {
      if (records.cells[record.firstCell + k].length != 0) {
        error = "line " + std::to_string(record.line) + ": " + std::to_string(record.cellCount) +
                " fields, at most 5 expected (编号, 名称, IP, mask, gateway)";
        return false;
      }
    }
  }
  // The cells' TextRefs now refer to the pool inside result; records.text must not be used after
  // this move.
  DeviceTable result(std::move(records.text));
  result.ReserveRows(static_cast<int>(records.rows.size()));
  for (std::size_t r = 0; r < records.rows.size(); ++r) {
    const workbook::TableRow& record = records.rows[r];
    std::array<workbook::TextRef, kDeviceColumnCount> cells{};
    cells[kColumnRowNumber] = result.AddText(DecimalText(static_cast<long long>(r) + 1));
    // Field 0 lands in column 1, behind the row number; missing fields keep the empty TextRef.
    for (std::size_t k = 0; k < kCsvFields && k < record.cellCount; ++k)
      cells[k + 1] = records.cells[record.firstCell + k];
    result.AddRow(cells);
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
