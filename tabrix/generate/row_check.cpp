#include "tabrix/generate/row_check.h"

#include <string_view>
#include <unordered_map>

#include "tabrix/generate/address_text.h"

namespace tabrix {
namespace {

// Rules 2 to 8: everything a row must meet on its own.
RowCheckResult CheckOwnCells(const DeviceTable& table, int row) {
  const std::u16string& number = table.CellText(row, kColumnDeviceNumber);
  if (number.size() != kDeviceNumberLength) return RowCheckResult::kDeviceNumberLength;
  for (char16_t c : number)
    if (c < u'0' || c > u'9') return RowCheckResult::kDeviceNumberNotDigits;
  if (number[0] < u'1' || number[0] > u'6') return RowCheckResult::kDeviceNumberFirstDigit;
  for (int column : {kColumnIp, kColumnMask, kColumnGateway})
    if (!ParseAddressText(table.CellText(row, column))) return RowCheckResult::kAddressMalformed;
  if (table.CellText(row, kColumnName).size() > kMaxDeviceNameLength)
    return RowCheckResult::kNameTooLong;
  return RowCheckResult::kPass;
}

}  // namespace

RowCheck CheckRow(const DeviceTable& table, int row) {
  if (row < 0 || row >= table.RowCount()) return {RowCheckResult::kRowOutsideTable, 0};
  if (RowCheckResult own = CheckOwnCells(table, row); own != RowCheckResult::kPass) return {own, 0};
  const std::u16string& number = table.CellText(row, kColumnDeviceNumber);
  const std::u16string& ip = table.CellText(row, kColumnIp);
  for (int i = 0; i < row; ++i) {
    if (table.CellText(i, kColumnDeviceNumber) == number)
      return {RowCheckResult::kDeviceNumberConflict, i + 1};
    if (table.CellText(i, kColumnIp) == ip) return {RowCheckResult::kAddressConflict, i + 1};
  }
  return {};
}

TableCheck CheckTable(const DeviceTable& table) {
  const int n = table.RowCount();
  // First row (0-based) holding each text. Every row before the current one
  // has passed, so these maps hold exactly the earlier rows.
  std::unordered_map<std::u16string_view, int> firstByNumber;
  std::unordered_map<std::u16string_view, int> firstByIp;
  firstByNumber.reserve(n);
  firstByIp.reserve(n);
  for (int r = 0; r < n; ++r) {
    if (RowCheckResult own = CheckOwnCells(table, r); own != RowCheckResult::kPass)
      return {r, {own, 0}};
    const std::u16string_view number = table.CellText(r, kColumnDeviceNumber);
    const std::u16string_view ip = table.CellText(r, kColumnIp);
    const auto numberHit = firstByNumber.find(number);
    const auto ipHit = firstByIp.find(ip);
    const int numberRow = numberHit == firstByNumber.end() ? n : numberHit->second;
    const int ipRow = ipHit == firstByIp.end() ? n : ipHit->second;
    // The scan from the top stops at the first earlier row matching either
    // text; on that row the device number is compared first.
    if (numberRow < n && numberRow <= ipRow)
      return {r, {RowCheckResult::kDeviceNumberConflict, numberRow + 1}};
    if (ipRow < n) return {r, {RowCheckResult::kAddressConflict, ipRow + 1}};
    firstByNumber.emplace(number, r);
    firstByIp.emplace(ip, r);
  }
  return {};
}

}  // namespace tabrix
