#include "tabrix/generate/row_check.h"

#include <functional>
#include <string_view>
#include <vector>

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

// The first row holding each text of one column, in an open-addressing table
// of (hash, row) pairs: one probe usually settles a look-up, where a node
// table costs a cache miss per node on a 100,000-row table.
class FirstRowIndex {
 public:
  FirstRowIndex(const DeviceTable& table, int column, int rows) : m_table(table), m_column(column) {
    size_t capacity = 16;
    while (capacity < 2 * static_cast<size_t>(rows)) capacity *= 2;
    m_slots.assign(capacity, Slot{0, -1});
  }
  // The first row holding `text`, or -1; `hash` is its hash.
  int Find(std::u16string_view text, size_t hash) const {
    for (size_t i = hash & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
      const Slot& slot = m_slots[i];
      if (slot.row < 0) return -1;
      if (slot.hash == hash && m_table.CellText(slot.row, m_column) == text) return slot.row;
    }
  }
  // Adds `row` for a text not held yet.
  void Add(size_t hash, int row) {
    size_t i = hash & (m_slots.size() - 1);
    while (m_slots[i].row >= 0) i = (i + 1) & (m_slots.size() - 1);
    m_slots[i] = Slot{hash, row};
  }

 private:
  struct Slot {
    size_t hash;
    int row;
  };
  const DeviceTable& m_table;
  int m_column;
  std::vector<Slot> m_slots;
};

}  // namespace

bool NameBreaksDocument(std::u16string_view name) {
  for (char16_t c : name)
    if (c < u' ' || c == u'<' || c == u'>') return true;
  return false;
}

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
  if (NameBreaksDocument(table.CellText(row, kColumnName))) return {RowCheckResult::kNameCharacters, 0};
  return {};
}

TableCheck CheckTable(const DeviceTable& table) {
  const int n = table.RowCount();
  // First row (0-based) holding each text. Every row before the current one
  // has passed, so these indexes hold exactly the earlier rows.
  FirstRowIndex firstByNumber(table, kColumnDeviceNumber, n);
  FirstRowIndex firstByIp(table, kColumnIp, n);
  const std::hash<std::u16string_view> hasher;
  for (int r = 0; r < n; ++r) {
    if (RowCheckResult own = CheckOwnCells(table, r); own != RowCheckResult::kPass)
      return {r, {own, 0}};
    const std::u16string_view number = table.CellText(r, kColumnDeviceNumber);
    const std::u16string_view ip = table.CellText(r, kColumnIp);
    const size_t numberHash = hasher(number);
    const size_t ipHash = hasher(ip);
    const int numberHit = firstByNumber.Find(number, numberHash);
    const int ipHit = firstByIp.Find(ip, ipHash);
    const int numberRow = numberHit < 0 ? n : numberHit;
    const int ipRow = ipHit < 0 ? n : ipHit;
    // The scan from the top stops at the first earlier row matching either
    // text; on that row the device number is compared first.
    if (numberRow < n && numberRow <= ipRow)
      return {r, {RowCheckResult::kDeviceNumberConflict, numberRow + 1}};
    if (ipRow < n) return {r, {RowCheckResult::kAddressConflict, ipRow + 1}};
    if (NameBreaksDocument(table.CellText(r, kColumnName))) return {r, {RowCheckResult::kNameCharacters, 0}};
    firstByNumber.Add(numberHash, r);
    firstByIp.Add(ipHash, r);
  }
  return {};
}

std::vector<RowCheck> CheckEveryRow(const DeviceTable& table) {
  const int n = table.RowCount();
  std::vector<RowCheck> checks(n);
  FirstRowIndex firstByNumber(table, kColumnDeviceNumber, n);
  FirstRowIndex firstByIp(table, kColumnIp, n);
  const std::hash<std::u16string_view> hasher;
  for (int r = 0; r < n; ++r) {
    const std::u16string_view number = table.CellText(r, kColumnDeviceNumber);
    const std::u16string_view ip = table.CellText(r, kColumnIp);
    const size_t numberHash = hasher(number);
    const size_t ipHash = hasher(ip);
    const int numberHit = firstByNumber.Find(number, numberHash);
    const int ipHit = firstByIp.Find(ip, ipHash);
    // Every row, faulty or not, is an earlier row for the ones below it.
    if (numberHit < 0) firstByNumber.Add(numberHash, r);
    if (ipHit < 0) firstByIp.Add(ipHash, r);
    if (RowCheckResult own = CheckOwnCells(table, r); own != RowCheckResult::kPass) {
      checks[r] = {own, 0};
      continue;
    }
    const int numberRow = numberHit < 0 ? n : numberHit;
    const int ipRow = ipHit < 0 ? n : ipHit;
    if (numberRow < n && numberRow <= ipRow)
      checks[r] = {RowCheckResult::kDeviceNumberConflict, numberRow + 1};
    else if (ipRow < n)
      checks[r] = {RowCheckResult::kAddressConflict, ipRow + 1};
    else if (NameBreaksDocument(table.CellText(r, kColumnName)))
      checks[r] = {RowCheckResult::kNameCharacters, 0};
  }
  return checks;
}

}  // namespace tabrix
