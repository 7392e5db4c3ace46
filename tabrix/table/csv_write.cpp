#include "tabrix/table/csv_write.h"

#include "tabrix/table/text_codec.h"

namespace tabrix {

std::string FormatCsvTable(const DeviceTable& table) {
  std::string out = "\xEF\xBB\xBF";
  for (int row = 0; row < table.RowCount(); ++row) {
    for (int column = kColumnDeviceNumber; column < kDeviceColumnCount; ++column) {
      if (column != kColumnDeviceNumber) out += ',';
      const std::string field = ToUtf8(table.CellText(row, column));
      if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        continue;
      }
      out += '"';
      for (char c : field) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace tabrix
