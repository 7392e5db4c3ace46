/*
 * Builds the CSV text of a table in one string, leaving out the row number because the reader
 * derives it from position; an empty table gives just the byte-order mark.
 */
#include "tabrix/table/csv_write.h"

#include "common/workbook/csv_writer.h"
#include "tabrix/table/text_codec.h"

namespace tabrix {

std::string FormatCsvTable(const DeviceTable& table) {
  std::string out = "\xEF\xBB\xBF";
  for (int row = 0; row < table.RowCount(); ++row) {
    for (int column = kColumnDeviceNumber; column < kDeviceColumnCount; ++column) {
      if (column != kColumnDeviceNumber) out += ',';
      workbook::AppendCsvField(out, ToUtf8(table.CellText(row, column)));
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace tabrix
