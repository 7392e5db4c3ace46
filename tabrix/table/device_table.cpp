/*
 * Keeps the table's rows as references into one text pool and carries out the edits on them. New
 * text is appended to the pool, while replaced text is only counted by Drop, which calls Compact
 * to rebuild the pool once enough of it is dead. A row must therefore give up its old reference
 * before Drop runs, as Compact copies whatever the rows still hold. The free functions at the end
 * build on the class and restore the row numbers after a deletion.
 */
#include "tabrix/table/device_table.h"

#include <algorithm>
#include <atomic>

#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

const std::u16string kEmpty;  // a header that does not exist

const std::array<std::u16string, kDeviceColumnCount> kHeaders = {
    u"序号", u"编号", u"名称", u"IP", u"mask", u"gateway"};

bool ValidColumn(int column) { return column >= 0 && column < kDeviceColumnCount; }

}  // namespace

std::uint64_t NewRowIdentity() {
  // Counting starts at 1 because RowIdentity gives 0 for a row that does not exist. Relaxed order
  // is enough: only distinct values matter, not their order against other memory.
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

DeviceTable::DeviceTable() { ResetDeviceTable(kDeviceColumnCount); }

DeviceTable::DeviceTable(workbook::TextPool text) {
  // The reset clears m_text, so it has to come before the pool is moved in.
  ResetDeviceTable(kDeviceColumnCount);
  m_text = std::move(text);
}

void DeviceTable::ResetDeviceTable(int columnCount) {
  if (columnCount != kDeviceColumnCount) return;
  m_rows.clear();
  m_text.Clear();
  m_dropped = 0;
  m_headers.assign(kHeaders.begin(), kHeaders.end());
  m_widths.assign(kDeviceColumnCount, kDefaultColumnWidth);
}

std::u16string_view DeviceTable::CellText(int row, int column) const {
  if (row < 0 || row >= RowCount() || !ValidColumn(column)) return {};
  return m_text.View(m_rows[row].cells[column]);
}

void DeviceTable::SetCellText(int row, int column, std::u16string_view text) {
  if (row < 0 || row >= RowCount() || !ValidColumn(column)) return;
  workbook::TextRef& cell = m_rows[row].cells[column];
  // Equal text returns early and adds nothing to the pool, which keeps RenumberRows cheap for rows
  // already numbered right.
  if (m_text.View(cell) == text) return;
  // Added before the old text may go: text may be a view of it.
  const workbook::TextRef added = m_text.Add(text);
  const workbook::TextRef old = cell;
  cell = added;
  Drop(old);
}

int DeviceTable::InsertRow(int position, std::u16string_view rowNumberText) {
  position = std::clamp(position, 0, RowCount());
  DeviceRow row;
  row.cells[kColumnRowNumber] = m_text.Add(rowNumberText);
  m_rows.insert(m_rows.begin() + position, row);
  return position;
}

void DeviceTable::AddRow(const std::array<workbook::TextRef, kDeviceColumnCount>& cells) {
  DeviceRow row;
  row.cells = cells;
  m_rows.push_back(row);
}

std::uint64_t DeviceTable::RowIdentity(int row) const {
  return row >= 0 && row < RowCount() ? m_rows[row].identity : 0;
}

void DeviceTable::SetRowIdentity(int row, std::uint64_t identity) {
  if (row >= 0 && row < RowCount()) m_rows[row].identity = identity;
}

void DeviceTable::DeleteRow(int row) {
  if (row < 0 || row >= RowCount()) return;
  // Copied out and erased first, so that a compaction started by Drop no longer copies this row's
  // texts.
  const DeviceRow gone = m_rows[row];
  m_rows.erase(m_rows.begin() + row);
  for (const workbook::TextRef cell : gone.cells) Drop(cell);
}

void DeviceTable::Drop(workbook::TextRef old) {
  m_dropped += old.length;
  // Amortised: a compaction copies what is live, and comes only after at
  // least as much has been let go (and never for small change).
  constexpr std::uint64_t kSmallChange = 1 << 20;
  // With End() at 3,000,000 this fires above 1,500,000 dropped units; with End() at 1,500,000 the
  // floor of 1,048,576 decides.
  if (m_dropped > kSmallChange && 2 * m_dropped > m_text.End()) Compact();
}

void DeviceTable::Compact() {
  // Every cell's text copied once into a fresh pool; cells that shared a
  // text share its copy.
  struct Use {
    workbook::TextRef ref;
    std::uint32_t cell;  // row * kDeviceColumnCount + column
  };
  std::vector<Use> uses;
  for (std::size_t r = 0; r < m_rows.size(); ++r)
    for (int c = 0; c < kDeviceColumnCount; ++c)
      if (m_rows[r].cells[c].length != 0)
        uses.push_back(Use{m_rows[r].cells[c], static_cast<std::uint32_t>(r * kDeviceColumnCount + c)});
  // Sorting by offset and length puts cells with the same reference side by side, so comparing
  // with the predecessor finds shared texts without a map.
  std::sort(uses.begin(), uses.end(), [](const Use& a, const Use& b) {
    return a.ref.offset != b.ref.offset ? a.ref.offset < b.ref.offset : a.ref.length < b.ref.length;
  });
  workbook::TextPool text;
  workbook::TextRef copied;
  for (std::size_t i = 0; i < uses.size(); ++i) {
    const workbook::TextRef ref = uses[i].ref;
    if (i == 0 || ref.offset != uses[i - 1].ref.offset || ref.length != uses[i - 1].ref.length)
      copied = text.Add(m_text.View(ref));
    // Undoes the packing: cell 15 is row 2, column 3 (15 / 6 and 15 % 6).
    m_rows[uses[i].cell / kDeviceColumnCount].cells[uses[i].cell % kDeviceColumnCount] = copied;
  }
  m_text = std::move(text);
  m_dropped = 0;
}

void DeviceTable::ReorderRows(const std::vector<int>& order) {
  if (order.size() != m_rows.size()) return;
  std::vector<char> taken(m_rows.size(), 0);
  // Equal size, no index out of range and none twice make order a permutation; all of it is
  // checked before m_rows changes. The order {2, 0, 1} turns A, B, C into C, A, B.
  for (int from : order) {
    if (from < 0 || from >= RowCount() || taken[from]) return;
    taken[from] = 1;
  }
  std::vector<DeviceRow> rows;
  rows.reserve(m_rows.size());
  for (int from : order) rows.push_back(m_rows[from]);
  m_rows = std::move(rows);
}

const std::u16string& DeviceTable::ColumnHeader(int column) const {
  if (column < 0 || column >= ColumnCount()) return kEmpty;
  return m_headers[column];
}

int DeviceTable::ColumnWidth(int column) const {
  if (column < 0 || column >= static_cast<int>(m_widths.size())) return 0;
  return m_widths[column];
}

void DeviceTable::SetColumnWidth(int column, int widthPixels) {
  if (column < 0 || column >= static_cast<int>(m_widths.size())) return;
  m_widths[column] = widthPixels;
}

int InsertPlaceholderRow(DeviceTable& table) {
  const int n = table.RowCount();
  const int index = table.InsertRow(n, DecimalText(n + 1));
  for (int column = 1; column < kDeviceColumnCount; ++column)
    table.SetCellText(index, column, u"添加一行");
  return index;
}

void DeleteSelectedRows(DeviceTable& table, const std::vector<int>& selectedRows) {
  if (selectedRows.empty()) return;
  // Deleting from the bottom keeps the indexes of the rows still to go valid.
  std::vector<int> rows = selectedRows;
  std::sort(rows.begin(), rows.end());
  // A duplicate would delete the row that moved up into the freed index. {3, 1, 3} deletes row 3,
  // then row 1.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) table.DeleteRow(*it);
  RenumberRows(table);
}

void RenumberRows(DeviceTable& table) {
  for (int r = 0; r < table.RowCount(); ++r)
    table.SetCellText(r, kColumnRowNumber, DecimalText(r + 1));
}

}  // namespace tabrix
