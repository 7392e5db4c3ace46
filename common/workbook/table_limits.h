// What one table read may hold, whatever the file claims. A cell may not
// hold more than Excel itself lets a cell hold, and the text of all cells
// read together is bounded, so that a small file (one long shared string
// referenced by a million cells, say) cannot make a read take gigabytes.
// Both are checked while reading, before a cell's text is copied.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace workbook {

// Characters (UTF-16 code units, as Excel counts them) of one cell's text.
inline constexpr std::size_t kMaxCellChars = 32767;
// The cells' text together, counted as UTF-8 bytes (the text as a file holds
// it; in memory it takes at most twice that).
inline constexpr std::size_t kMaxTableTextBytes = 256u << 20;

struct TableLimits {
  std::size_t maxTableTextBytes = kMaxTableTextBytes;  // smaller in tests
};

// "单元格内容超过 32767 个字符"
std::string CellTooLongText();
// "表格过大（单元格文字合计超过 256 MB）", with the limit in force.
std::string TableTooLargeText(const TableLimits& limits);

// UTF-8 bytes of text (unpaired surrogates count as three, as they would be
// written).
std::size_t Utf8Size(std::u16string_view text);
// UTF-16 code units of valid UTF-8 text.
std::size_t Utf16Size(std::string_view utf8);

// Counts the text of the cells read against the table's limit.
class TableTextBudget {
 public:
  explicit TableTextBudget(const TableLimits& limits) : m_limit(limits.maxTableTextBytes) {}
  // False once the text read so far is over the limit.
  bool Add(std::size_t bytes) {
    m_used += bytes;
    return m_used <= m_limit;
  }

 private:
  std::size_t m_limit;
  std::size_t m_used = 0;
};

}  // namespace workbook
