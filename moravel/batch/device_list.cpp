#include "moravel/batch/device_list.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "common/platform/file_open.h"
#include "common/workbook/csv_reader.h"
#include "common/workbook/soffice_converter.h"
#include "common/workbook/table_file.h"
#include "common/workbook/workbook_kind.h"
#include "moravel/link/address_list.h"
#include "moravel/link/utf8_text.h"

namespace moravel::batch {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// The refusals every list shares: no device at all, one device twice.
bool CheckDevices(const DeviceList& list, const std::string& rowWord, std::string& error) {
  if (list.devices.empty()) {
    error = list.source + ": holds no device";
    return false;
  }
  std::map<std::uint32_t, const Device*> seen;
  for (const Device& device : list.devices) {
    if (!device.addressParsed) continue;
    const auto [it, fresh] = seen.emplace(device.address, &device);
    if (!fresh) {
      error = list.source + ": " + rowWord + " " + std::to_string(it->second->row) + " and " +
              std::to_string(device.row) + " name one device (" +
              FormatDottedAddress(device.address) + ")";
      return false;
    }
  }
  return true;
}

void AddAddresses(const std::vector<std::uint32_t>& addresses, DeviceList& out) {
  for (const std::uint32_t address : addresses) {
    Device device;
    device.row = static_cast<int>(out.devices.size()) + 1;
    device.ip = FromUtf8(FormatDottedAddress(address));
    device.addressParsed = true;
    device.address = address;
    out.devices.push_back(std::move(device));
  }
}

std::u16string Cell(const workbook::TableRow& row, size_t column) {
  return column < row.cells.size() ? row.cells[column] : std::u16string();
}

bool IsBlankCell(const std::u16string& text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' ' || c == u'\t'; });
}

bool TableFromRows(const workbook::TableRows& table, DeviceList& out, std::string& error) {
  out.kind = ListKind::kTable;
  out.devices.clear();
  for (const workbook::TableRow& row : table.rows) {
    // Only columns A to C make a device; a row blank there is skipped.
    if (IsBlankCell(Cell(row, 0)) && IsBlankCell(Cell(row, 1)) && IsBlankCell(Cell(row, 2))) continue;
    Device device;
    device.row = row.number;
    device.number = Cell(row, 0);
    device.name = Cell(row, 1);
    device.ip = Cell(row, 2);
    device.addressParsed = ParseDottedAddress(Trim(ToUtf8(device.ip)), device.address);
    out.devices.push_back(std::move(device));
  }
  return CheckDevices(out, "rows", error);
}

}  // namespace

bool ParseTypedList(std::string_view text, DeviceList& out, std::string& error) {
  out.kind = ListKind::kTyped;
  out.source = std::string(text);
  out.devices.clear();
  std::vector<ListedAddress> listed;
  std::string reason;
  if (!ParseAddressList(text, listed, reason)) {
    error = "'" + out.source + "' is neither a file nor a list of addresses: " + reason;
    return false;
  }
  std::vector<std::uint32_t> addresses;
  for (const ListedAddress& entry : listed) addresses.push_back(entry.address);
  AddAddresses(addresses, out);
  return CheckDevices(out, "entries", error);
}

bool ParseTextList(std::string_view text, const std::string& source, DeviceList& out,
                   std::string& error) {
  out.kind = ListKind::kTextList;
  out.source = source;
  out.devices.clear();
  // Windows editors start a UTF-8 file with a byte-order mark; it is no
  // part of the first entry.
  constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  std::vector<ListedAddress> listed;
  std::string reason;
  if (!ParseAddressList(text, listed, reason)) {
    error = source + ": " + reason;
    return false;
  }
  std::vector<std::uint32_t> addresses;
  for (const ListedAddress& entry : listed) addresses.push_back(entry.address);
  AddAddresses(addresses, out);
  if (out.devices.empty()) {
    error = source + ": holds no device";
    return false;
  }
  // Devices of a text list are told apart by their lines.
  std::map<std::uint32_t, int> lineOf;
  for (const ListedAddress& entry : listed) {
    const auto [it, fresh] = lineOf.emplace(entry.address, entry.line);
    if (!fresh) {
      error = source + ": lines " + std::to_string(it->second) + " and " +
              std::to_string(entry.line) + " name one device (" +
              FormatDottedAddress(entry.address) + ")";
      return false;
    }
  }
  return true;
}

bool ParseCsvTable(std::string_view bytes, const std::string& source, DeviceList& out,
                   std::string& error) {
  out.source = source;
  workbook::TableRows table;
  std::string reason;
  if (!workbook::ParseCsv(bytes, table, reason)) {
    error = source + ": " + reason;
    return false;
  }
  return TableFromRows(table, out, error);
}

bool LoadDeviceList(const std::string& list, DeviceList& out, std::string& error) {
  const std::filesystem::path path = common::PathFromUtf8(list);
  std::error_code fsError;
  if (list.empty() || !std::filesystem::exists(path, fsError)) {
    return ParseTypedList(list, out, error);
  }
  if (!std::filesystem::is_regular_file(path, fsError)) {
    error = list + ": not a file";
    return false;
  }
  if (workbook::WorkbookKindOf(list) != workbook::WorkbookKind::kOther) {
    out.source = list;
    // One reader of tables for both programs; an .xls is converted in a
    // private folder that goes with this read.
    workbook::TempFolder temporary;
    workbook::TableRows table;
    const workbook::WorkbookStatus status = workbook::ReadTableFile(
        list, 3, workbook::WorkbookTools{workbook::kDefaultConverterProgram, &temporary}, table);
    if (!status.ok()) {
      error = list + ": " + ToUtf8(status.message);
      return false;
    }
    return TableFromRows(table, out, error);
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  if (!in && !in.eof()) {
    error = list + ": cannot be read";
    return false;
  }
  return ParseTextList(bytes, list, out, error);
}

}  // namespace moravel::batch
