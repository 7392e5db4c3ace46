/*
 * Turns clipboard text into blocks of cells and back, and applies paste, copy and sort to a
 * DeviceTable passed in by the caller. ParseTabText and FormatTabText share one quoting rule, so a
 * cell holding a TAB, line break or quote survives the round trip. PasteBlock takes such a block
 * and CopyRows builds one. Nothing is kept between calls.
 */
#include "tabrix/table/table_edits.h"

#include <algorithm>
#include <optional>

#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

// A quote anywhere in the cell counts, not just a leading one; spaces alone need no quoting.
bool NeedsQuotes(std::u16string_view cell) {
  return cell.find_first_of(u"\t\r\n\"") != std::u16string_view::npos;
}

// Four dotted decimal parts of at most three digits, each up to 255.
std::optional<unsigned long> DottedValue(std::u16string_view text) {
  unsigned long value = 0;
  int parts = 0;
  std::size_t i = 0;
  while (parts < 4) {
    unsigned part = 0;
    int digits = 0;
    // The loop may take a fourth digit so that the check below sees digits == 4 and refuses
    // "1234"; stopping there also keeps part from overflowing.
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && digits < 4) {
      part = part * 10 + (text[i] - u'0');
      ++digits;
      ++i;
    }
    if (digits == 0 || digits > 3 || part > 255) return std::nullopt;
    value = (value << 8) | part;
    if (++parts < 4) {
      if (i >= text.size() || text[i] != u'.') return std::nullopt;
      ++i;
    }
  }
  if (i != text.size()) return std::nullopt;
  return value;
}

bool AddressColumn(int column) {
  return column == kColumnIp || column == kColumnMask || column == kColumnGateway;
}

}  // namespace

TextBlock ParseTabText(std::u16string_view text) {
  TextBlock block;
  std::vector<std::u16string> row;
  std::u16string cell;
  bool cellStarted = false;
  std::size_t i = 0;
  auto endCell = [&] {
    row.push_back(std::move(cell));
    cell.clear();
    cellStarted = false;
  };
  while (i < text.size()) {
    const char16_t c = text[i];
    // A quote opens a quoted cell only as the cell's first character; later ones are plain text.
    if (!cellStarted && c == u'"') {
      // A quoted cell runs to the quote that is not doubled.
      std::size_t j = i + 1;
      std::u16string quoted;
      bool closed = false;
      while (j < text.size()) {
        if (text[j] == u'"') {
          if (j + 1 < text.size() && text[j + 1] == u'"') {
            quoted += u'"';
            j += 2;
            continue;
          }
          closed = true;
          ++j;
          break;
        }
        quoted += text[j++];
      }
      // The closing quote must be followed by a separator or the end. Otherwise i has not moved
      // and the cell is read again as plain text, so "a"b keeps both its quotes.
      if (closed && (j == text.size() || text[j] == u'\t' || text[j] == u'\r' || text[j] == u'\n')) {
        cell = std::move(quoted);
        // Set even for an empty quoted cell, so that "" at the end of the text still yields a
        // cell.
        cellStarted = true;
        i = j;
        continue;
      }
      // Not a well-formed quoted cell: the quote is plain text.
    }
    if (c == u'\t') {
      endCell();
    } else if (c == u'\r' || c == u'\n') {
      endCell();
      block.push_back(std::move(row));
      row.clear();
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      cell += c;
      cellStarted = true;
    }
    ++i;
  }
  // Text ending in a line break adds no extra row, while "a" and a final TAB give two cells, the
  // second empty.
  if (cellStarted || !row.empty()) {
    endCell();
    block.push_back(std::move(row));
  }
  return block;
}

std::u16string FormatTabText(const TextBlock& block) {
  std::u16string text;
  for (const auto& row : block) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c) text += u'\t';
      if (!NeedsQuotes(row[c])) {
        text += row[c];
        continue;
      }
      text += u'"';
      for (char16_t ch : row[c]) {
        if (ch == u'"') text += u'"';
        text += ch;
      }
      text += u'"';
    }
    text += u"\r\n";
  }
  return text;
}

int PasteBlock(DeviceTable& table, int row, int column, const TextBlock& block) {
  column = std::max(column, static_cast<int>(kColumnDeviceNumber));
  // A row past the end becomes RowCount(), so the block is appended without a gap.
  row = std::clamp(row, 0, table.RowCount());
  int leftOut = 0;
  for (std::size_t r = 0; r < block.size(); ++r) {
    const int target = row + static_cast<int>(r);
    while (table.RowCount() <= target) table.InsertRow(table.RowCount(), DecimalText(table.RowCount() + 1));
    const auto& cells = block[r];
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const int targetColumn = column + static_cast<int>(c);
      if (targetColumn >= kDeviceColumnCount) {
        // The widest overhang of all rows counts: three cells pasted at the last column leave out
        // two.
        leftOut = std::max(leftOut, static_cast<int>(cells.size() - c));
        break;
      }
      table.SetCellText(target, targetColumn, cells[c]);
    }
  }
  return leftOut;
}

TextBlock CopyRows(const DeviceTable& table, const std::vector<int>& rows) {
  // Sorting a copy and dropping duplicates lets the selection arrive in any order; indices outside
  // the table are skipped below.
  std::vector<int> sorted = rows;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  TextBlock block;
  for (int r : sorted) {
    if (r < 0 || r >= table.RowCount()) continue;
    std::vector<std::u16string>& cells = block.emplace_back();
    for (int c = kColumnDeviceNumber; c < kDeviceColumnCount; ++c) cells.emplace_back(table.CellText(r, c));
  }
  return block;
}

void SortRows(DeviceTable& table, int column, bool ascending) {
  if (column <= kColumnRowNumber || column >= kDeviceColumnCount) return;
  const bool addresses = AddressColumn(column);
  auto less = [&](int a, int b) {
    const std::u16string_view x = table.CellText(a, column);
    const std::u16string_view y = table.CellText(b, column);
    if (addresses) {
      const auto vx = DottedValue(x);
      const auto vy = DottedValue(y);
      if (vx && vy) return *vx < *vy;
      if (vx != vy) return vx.has_value();  // addresses before other texts
    }
    return x < y;
  };
  std::vector<int> order(table.RowCount());
  for (int r = 0; r < table.RowCount(); ++r) order[r] = r;
  // Descending swaps the arguments instead of negating the result, so equal cells still compare as
  // equal and keep their order.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return ascending ? less(a, b) : less(b, a); });
  // Whole rows move, so each keeps its identity (and, on save, its other
  // columns in the workbook).
  table.ReorderRows(order);
  RenumberRows(table);
}

}  // namespace tabrix
