#include "tabrix/generate/row_check.h"

#include <functional>
#include <string_view>
#include <vector>

#include "tabrix/generate/address_text.h"

namespace tabrix {
namespace {

// Rules 2 to 8: everything a row must meet on its own.
RowCheckResult CheckOwnCells(const DeviceTable& table, int row) {
  const std::u16string_view number = table.CellText(row, kColumnDeviceNumber);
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
  const std::u16string_view number = table.CellText(row, kColumnDeviceNumber);
  const std::u16string_view ip = table.CellText(row, kColumnIp);
  for (int i = 0; i < row; ++i) {
    if (table.CellText(i, kColumnDeviceNumber) == number)
      return {RowCheckResult::kDeviceNumberConflict, i + 1};
    if (table.CellText(i, kColumnIp) == ip) return {RowCheckResult::kAddressConflict, i + 1};
  }
  if (NameBreaksDocument(table.CellText(row, kColumnName))) return {RowCheckResult::kNameCharacters, 0};
  return {};
}

namespace {

// Checks rows from the top against every row above them: each look-up finds
// the first earlier row holding the same device number or IP by hash.
class TopDownCheck {
 public:
  explicit TopDownCheck(const DeviceTable& table)
      : m_table(table),
        m_firstByNumber(table, kColumnDeviceNumber, table.RowCount()),
        m_firstByIp(table, kColumnIp, table.RowCount()) {}

  // CheckRow(table, r); rows must be taken in order from 0.
  RowCheck Next(int r) {
    const std::u16string_view number = m_table.CellText(r, kColumnDeviceNumber);
    const std::u16string_view ip = m_table.CellText(r, kColumnIp);
    const size_t numberHash = m_hasher(number);
    const size_t ipHash = m_hasher(ip);
    const int numberHit = m_firstByNumber.Find(number, numberHash);
    const int ipHit = m_firstByIp.Find(ip, ipHash);
    // Every row, faulty or not, is an earlier row for the ones below it.
    if (numberHit < 0) m_firstByNumber.Add(numberHash, r);
    if (ipHit < 0) m_firstByIp.Add(ipHash, r);
    if (RowCheckResult own = CheckOwnCells(m_table, r); own != RowCheckResult::kPass) return {own, 0};
    const int n = m_table.RowCount();
    const int numberRow = numberHit < 0 ? n : numberHit;
    const int ipRow = ipHit < 0 ? n : ipHit;
    // The scan from the top stops at the first earlier row matching either
    // text; on that row the device number is compared first.
    if (numberRow < n && numberRow <= ipRow) return {RowCheckResult::kDeviceNumberConflict, numberRow + 1};
    if (ipRow < n) return {RowCheckResult::kAddressConflict, ipRow + 1};
    if (NameBreaksDocument(m_table.CellText(r, kColumnName))) return {RowCheckResult::kNameCharacters, 0};
    return {};
  }

 private:
  const DeviceTable& m_table;
  FirstRowIndex m_firstByNumber;
  FirstRowIndex m_firstByIp;
  std::hash<std::u16string_view> m_hasher;
};

}  // namespace

TableCheck CheckTable(const DeviceTable& table) {
  TopDownCheck check(table);
  for (int r = 0; r < table.RowCount(); ++r)
    if (const RowCheck row = check.Next(r); row.result != RowCheckResult::kPass) return {r, row};
  return {};
}

std::vector<RowCheck> CheckEveryRow(const DeviceTable& table) {
  TopDownCheck check(table);
  std::vector<RowCheck> checks(table.RowCount());
  for (int r = 0; r < table.RowCount(); ++r) checks[r] = check.Next(r);
  return checks;
}

}  // namespace tabrix
