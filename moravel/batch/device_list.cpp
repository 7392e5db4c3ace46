#include "moravel/batch/device_list.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "common/platform/file_open.h"
#include "common/platform/freed_memory.h"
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
  // Sorted (address, place) pairs instead of a node map: a million devices
  // cost 8 bytes each here. The pair named is the one a scan in list order
  // meets first: the earliest device whose address an earlier one holds,
  // with the first device holding it.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> byAddress;
  for (std::size_t i = 0; i < list.devices.size(); ++i)
    if (list.devices[i].addressParsed)
      byAddress.emplace_back(list.devices[i].address, static_cast<std::uint32_t>(i));
  std::sort(byAddress.begin(), byAddress.end());
  std::size_t first = 0, second = 0;
  bool found = false;
  for (std::size_t k = 1; k < byAddress.size(); ++k) {
    if (byAddress[k].first != byAddress[k - 1].first) continue;
    if (k >= 2 && byAddress[k - 2].first == byAddress[k].first) continue;  // a third holder comes later still
    if (!found || byAddress[k].second < second) {
      first = byAddress[k - 1].second;
      second = byAddress[k].second;
      found = true;
    }
  }
  if (found) {
    const Device& device = list.devices[second];
    error = list.source + ": " + rowWord + " " + std::to_string(list.devices[first].row) + " and " +
            std::to_string(device.row) + " name one device (" + FormatDottedAddress(device.address) + ")";
    return false;
  }
  return true;
}

void AddAddresses(const std::vector<std::uint32_t>& addresses, DeviceList& out) {
  auto text = std::make_shared<workbook::TextPool>();
  // The views are made once the pool is complete (its blocks never move,
  // but this keeps the order of work plain).
  std::vector<workbook::TextRef> ips;
  ips.reserve(addresses.size());
  for (const std::uint32_t address : addresses) ips.push_back(text->Add(FromUtf8(FormatDottedAddress(address))));
  out.devices.reserve(out.devices.size() + addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    Device device;
    device.row = static_cast<int>(out.devices.size()) + 1;
    device.ip = text->View(ips[i]);
    device.addressParsed = true;
    device.address = addresses[i];
    out.devices.push_back(device);
  }
  out.text = std::move(text);
}

bool IsBlankCell(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' ' || c == u'\t'; });
}

// An address in a cell: ASCII only, so read without converting the cell.
bool ParseCellAddress(std::u16string_view cell, std::uint32_t& address) {
  std::string ascii;
  ascii.reserve(cell.size());
  for (const char16_t c : cell) {
    if (c >= 0x80) return false;
    ascii.push_back(static_cast<char>(c));
  }
  return ParseDottedAddress(Trim(ascii), address);
}

// The devices of a table, viewing its text, which the list takes over.
bool TableFromRows(workbook::TableRows table, DeviceList& out, std::string& error) {
  out.kind = ListKind::kTable;
  out.devices.clear();
  auto text = std::make_shared<workbook::TextPool>(std::move(table.text));
  std::size_t count = 0;
  const auto cell = [&](std::size_t row, std::size_t column) {
    return column < table.rows[row].cellCount ? text->View(table.cells[table.rows[row].firstCell + column])
                                              : std::u16string_view();
  };
  // Only columns A to C make a device; a row blank there is skipped.
  const auto blank = [&](std::size_t r) {
    return IsBlankCell(cell(r, 0)) && IsBlankCell(cell(r, 1)) && IsBlankCell(cell(r, 2));
  };
  for (std::size_t r = 0; r < table.rows.size(); ++r) count += !blank(r);
  out.devices.reserve(count);
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    if (blank(r)) continue;
    Device device;
    device.row = table.rows[r].number;
    device.number = cell(r, 0);
    device.name = cell(r, 1);
    device.ip = cell(r, 2);
    device.addressParsed = ParseCellAddress(device.ip, device.address);
    out.devices.push_back(device);
  }
  out.text = std::move(text);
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
  return TableFromRows(std::move(table), out, error);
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
    std::u16string notice;
    const workbook::WorkbookStatus status = workbook::ReadTableFile(
        list, 3, workbook::WorkbookTools{workbook::kDefaultConverterProgram, &temporary, &notice}, table);
    out.notice = ToUtf8(notice);
    if (!status.ok()) {
      error = list + ": " + ToUtf8(status.message);
      return false;
    }
    // The read's own pieces (batches, the shared-string index) are free
    // now but stay with the process, spread between the rows it kept; the
    // devices and the batch's state would come on top of them.
    common::ReleaseFreedHeap();
    return TableFromRows(std::move(table), out, error);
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
