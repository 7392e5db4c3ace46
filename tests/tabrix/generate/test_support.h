// Helpers shared by the generate tests: a prompter that records, a quick
// table builder, and the shared scratch folder (entered: the writer and the
// engine address test.xml relatively).
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tabrix/table/device_table.h"
#include "tabrix/table/message_prompter.h"
#include "tabrix/table/text_codec.h"
#include "tests/support/scratch_folder.h"
#include "tests/tabrix/recording_prompter.h"

namespace tabrix::testing {

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// UTF-16LE bytes of a UTF-8 text, as the writer stores it.
inline std::string Utf16LeBytes(const std::string& utf8) {
  std::string bytes;
  for (char16_t c : FromUtf8(utf8)) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// Row cells in table order after 序号: 编号, 名称, IP, mask, gateway.
struct RowText {
  std::string number, name, ip, mask, gateway;
};

inline DeviceTable MakeTable(const std::vector<RowText>& rows) {
  DeviceTable table;
  for (const RowText& row : rows) {
    const int r = table.InsertRow(table.RowCount(), DecimalText(table.RowCount() + 1));
    table.SetCellText(r, kColumnDeviceNumber, FromUtf8(row.number));
    table.SetCellText(r, kColumnName, FromUtf8(row.name));
    table.SetCellText(r, kColumnIp, FromUtf8(row.ip));
    table.SetCellText(r, kColumnMask, FromUtf8(row.mask));
    table.SetCellText(r, kColumnGateway, FromUtf8(row.gateway));
  }
  return table;
}

}  // namespace tabrix::testing
