#include "common/workbook/xlsx_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "common/workbook/number_format.h"
#include "common/workbook/table_limits.h"
#include "common/platform/utf8_text.h"
#include "common/workbook/xlsx_package.h"
#include "common/workbook/xml_batches.h"
#include "common/workbook/xml_stream.h"
#include "common/workbook/zip_archive.h"

namespace workbook {
namespace {

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Workbooks escape characters XML cannot carry as _xHHHH_ (a line break as
// _x000D_); everything else is plain UTF-8. Decoded into out (reused, so that
// a cell's text costs no allocation of its own). True when the text is ASCII
// without escapes: then it is its own UTF-8.
bool DecodeText(std::string_view utf8, std::u16string& out) {
  // ASCII, by far the usual text, widened in place.
  out.resize(utf8.size());
  unsigned char high = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    high |= c;
    out[i] = c;
  }
  if (high >= 0x80) {
    // Assigned from a copy, not moved: out keeps its room for the next cell.
    const std::u16string wide = common::FromUtf8(utf8);
    out.assign(wide);
  }
  if (utf8.find("_x") == std::string_view::npos) return high < 0x80;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == u'_' && i + 6 < out.size() && out[i + 1] == u'x' && out[i + 6] == u'_') {
      int value = 0;
      bool hex = true;
      for (std::size_t k = i + 2; k < i + 6; ++k) {
        int h = HexValue(out[k]);
        if (h < 0) hex = false;
        value = value * 16 + (h < 0 ? 0 : h);
      }
      if (hex) {
        out[kept++] = static_cast<char16_t>(value);
        i += 6;
        continue;
      }
    }
    out[kept++] = out[i];
  }
  out.resize(kept);
  return false;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The length DecodeText would give (UTF-16 code units), without making it.
std::size_t DisplayedLength(std::string_view utf8) {
  std::size_t units = Utf16Size(utf8);
  if (utf8.find("_x") == std::string_view::npos) return units;
  for (std::size_t i = 0; i + 6 < utf8.size(); ++i) {
    if (utf8[i] == '_' && utf8[i + 1] == 'x' && utf8[i + 6] == '_' && IsHexDigit(utf8[i + 2]) &&
        IsHexDigit(utf8[i + 3]) && IsHexDigit(utf8[i + 4]) && IsHexDigit(utf8[i + 5])) {
      units -= 6;  // seven characters read as one
      i += 6;
    }
  }
  return units;
}

// A text of more raw bytes than this is over the cell limit whatever it
// holds: no character takes more than seven bytes (an _xHHHH_ escape), so
// readers stop gathering there instead of keeping a text of any size.
constexpr std::size_t kMaxCellRawBytes = 7 * kMaxCellChars;

enum class CellType { kNumber, kShared, kInline, kBoolean, kText };

CellType TypeOf(const char* t) {
  if (t == nullptr) return CellType::kNumber;
  std::string_view type(t);
  if (type == "s") return CellType::kShared;
  if (type == "inlineStr") return CellType::kInline;
  if (type == "b") return CellType::kBoolean;
  if (type == "str" || type == "e" || type == "d") return CellType::kText;
  return CellType::kNumber;
}

// An integer General shows digit for digit: up to 11 digits, no sign but
// '-', no leading zero, nothing else (device numbers typed as numbers).
bool IsShortInteger(std::string_view raw) {
  std::string_view digits = !raw.empty() && raw[0] == '-' ? raw.substr(1) : raw;
  if (digits.empty() || digits.size() > 11 || (digits[0] == '0' && digits.size() > 1)) return false;
  if (raw[0] == '-' && digits == "0") return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string LimitsNote() {
  return "（Excel 工作表最多 " + std::to_string(kMaxSheetRows) + " 行、" + std::to_string(kMaxSheetColumns) + " 列）";
}

// The shared strings, decoded once into the table's text pool: a cell that
// uses one holds its TextRef, so a text a million cells use is stored once.
// An item longer than a cell may hold is not kept, only noted: it is refused
// when a cell uses it. The items kept count against the table's text limit
// (a part of many long distinct strings is refused like a table of them).
class SharedStrings : public XmlStreamHandler {
 public:
  SharedStrings(TextPool& text, const std::string& displayName, const TableLimits& limits)
      : m_text(text), m_mark(text.End()), m_name(displayName), m_limits(limits), m_budget(limits) {}

  std::size_t Size() const { return m_items.size(); }
  bool TooLong(std::size_t i) const { return std::binary_search(m_tooLong.begin(), m_tooLong.end(), i); }
  TextRef At(std::size_t i) const { return m_items[i]; }

  // sst(1) > si(2) > t(3), or si(2) > r(3) > t(4); phonetic hints (rPh) are
  // not shown by Excel and are skipped.
  void StartElement(std::string_view name, int depth, const char**) override {
    m_inText = name == "t" && (depth == 3 || (depth == 4 && m_inRun));
    if (depth == 3 && name == "r") m_inRun = true;
  }
  void EndElement(std::string_view name, int depth) override {
    m_inText = false;
    if (depth == 3) m_inRun = false;
    if (depth == 2 && name == "si" && !EndItem()) failure = m_failure;
  }
  void Text(std::string_view text) override {
    if (m_inText) AppendText(text);
  }

  // A batch of si items, read as the streaming handler reads them. False:
  // an item holds more than text in a t, or the items are over the limit
  // (the streaming reader is the judge and says so).
  bool ReadBatch(pugi::xml_node batch) {
    for (pugi::xml_node item = batch.first_child(); item; item = item.next_sibling()) {
      if (item.type() != pugi::node_element || !HasLocalName(item.name(), "si")) continue;
      for (pugi::xml_node part = item.first_child(); part; part = part.next_sibling()) {
        if (part.type() != pugi::node_element) continue;
        const char* name = part.name();
        if (HasLocalName(name, "t")) {
          if (!AppendTextOf(part)) return false;
        } else if (HasLocalName(name, "r")) {
          for (pugi::xml_node run = part.first_child(); run; run = run.next_sibling())
            if (run.type() == pugi::node_element && HasLocalName(run.name(), "t") && !AppendTextOf(run)) return false;
        }
      }
      if (!EndItem()) return false;
    }
    return true;
  }

  void Clear() {
    m_text.Truncate(m_mark);
    m_items.clear();
    m_tooLong.clear();
    m_item.clear();
    m_budget = TableTextBudget(m_limits);
    m_itemOverflow = false;
    m_inRun = m_inText = false;
  }

 private:
  bool AppendTextOf(pugi::xml_node t) {
    if (!AppendChecked(t.value())) return false;
    for (pugi::xml_node child = t.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_pcdata || !AppendChecked(child.value())) return false;
    }
    return true;
  }
  // pugixml passes malformed UTF-8 through where expat refuses the part.
  bool AppendChecked(std::string_view text) {
    if (common::FindInvalidUtf8(text) != std::string_view::npos) return false;
    AppendText(text);
    return true;
  }

  void AppendText(std::string_view text) {
    if (m_itemOverflow) return;
    if (m_item.size() + text.size() > kMaxCellRawBytes) {
      m_itemOverflow = true;
      return;
    }
    m_item.append(text);
  }

  bool EndItem() {
    const std::size_t index = m_items.size();
    if (m_itemOverflow || (m_item.size() > kMaxCellChars && DisplayedLength(m_item) > kMaxCellChars)) {
      m_tooLong.push_back(index);
      m_items.push_back(TextRef{});
    } else {
      if (!m_budget.Add(m_item.size())) {
        m_failure = WorkbookFailure(WorkbookError::kTableTooLarge,
                                    "工作簿“" + m_name + "”无法读取：" + TableTooLargeText(m_limits) + "。");
        return false;
      }
      DecodeText(m_item, m_decoded);
      m_items.push_back(m_text.Add(m_decoded));
    }
    m_item.clear();
    m_itemOverflow = false;
    return true;
  }

  TextPool& m_text;
  const std::uint64_t m_mark;  // where the pool stood before the first item
  const std::string& m_name;
  const TableLimits& m_limits;
  TableTextBudget m_budget;
  WorkbookStatus m_failure;
  std::vector<TextRef> m_items;
  std::vector<std::size_t> m_tooLong;  // ascending item indexes
  std::string m_item;                  // the item being read, as the part holds it
  std::u16string m_decoded;
  bool m_itemOverflow = false;
  bool m_inRun = false;
  bool m_inText = false;
};

// The number format of every cell style: styleSheet(1) > numFmts(2) >
// numFmt(3), and styleSheet(1) > cellXfs(2) > xf(3).
class StyleFormats : public XmlStreamHandler {
 public:
  std::vector<NumberFormatKind> Kinds() const {
    std::vector<NumberFormatKind> kinds;
    kinds.reserve(m_xfFormatIds.size());
    for (int id : m_xfFormatIds) {
      NumberFormatKind kind = NumberFormatFromBuiltinId(id);
      for (const auto& [codeId, code] : m_codes)
        if (codeId == id) kind = NumberFormatFromCode(code);
      kinds.push_back(kind);
    }
    return kinds;
  }

  void StartElement(std::string_view name, int depth, const char** attributes) override {
    if (depth == 2) m_section = name;
    if (depth != 3) return;
    const char* id = FindAttribute(attributes, "numFmtId");
    if (m_section == "numFmts" && name == "numFmt") {
      const char* code = FindAttribute(attributes, "formatCode");
      m_codes.emplace_back(id ? std::atoi(id) : -1, code ? code : "");
    } else if (m_section == "cellXfs" && name == "xf") {
      m_xfFormatIds.push_back(id ? std::atoi(id) : 0);
    }
  }
  void EndElement(std::string_view, int) override {}
  void Text(std::string_view) override {}

 private:
  std::string m_section;
  std::vector<std::pair<int, std::string>> m_codes;
  std::vector<int> m_xfFormatIds;
};

// The cells of the sheet and what each displays, whichever reader walks the
// XML: rows are started, each cell started with its attributes and ended
// with its raw text (the concatenated text of its v, or of its inline
// string's t elements). Only cells within the columns and holding text are
// kept. A false return means failure is set.
class SheetCells {
 public:
  SheetCells(const std::string& displayName, const std::string& sheetName, int columnCount,
             const SharedStrings& strings, const std::vector<NumberFormatKind>& formats, const TableLimits& limits,
             TableRows& out)
      : m_name(displayName), m_sheetName(sheetName), m_columnCount(columnCount), m_strings(strings),
        m_formats(formats), m_limits(limits), m_budget(limits), m_out(out) {}

  WorkbookStatus failure;

  void Finish() {
    FlushRow();
    // Producers write rows in order; a file that does not is put in order,
    // and a row listed twice is merged.
    auto& rows = m_out.rows;
    if (!std::is_sorted(rows.begin(), rows.end(), [](const TableRow& a, const TableRow& b) { return a.number < b.number; }))
      SortAndMergeRows();
    if (m_maxRow > 0) {
      m_out.firstUsedRow = m_minRow;
      m_out.lastUsedRow = m_maxRow;
    }
  }

  bool StartRow(const char* r) {
    m_column = 0;
    if (r != nullptr) {
      long n = 0;
      auto [end, ec] = std::from_chars(r, r + std::strlen(r), n);
      if (ec != std::errc() || n < 1 || n > kMaxSheetRows)
        return Fail("行号“" + std::string(r) + "”超出工作表范围" + LimitsNote());
      m_rowNumber = static_cast<int>(n);
    } else if (++m_rowNumber > kMaxSheetRows) {
      return Fail("行数超出工作表范围" + LimitsNote());
    }
    return true;
  }

  // keep: whether the cell's text is wanted (it is within the columns).
  bool StartCell(const char* ref, const char* type, const char* style, bool& keep) {
    m_cellRow = m_rowNumber;
    keep = false;
    if (ref != nullptr) {
      if (!ParseCellReference(ref, m_cellRow, m_column))
        return Fail("单元格引用“" + std::string(ref) + "”无效或超出工作表范围" + LimitsNote());
    } else if (++m_column > kMaxSheetColumns) {
      return Fail("第 " + std::to_string(m_rowNumber) + " 行的列数超出工作表范围" + LimitsNote());
    }
    m_minRow = std::min(m_minRow, m_cellRow);
    m_maxRow = std::max(m_maxRow, m_cellRow);
    keep = m_column <= m_columnCount;
    m_type = TypeOf(type);
    m_style = style ? static_cast<unsigned>(std::strtoul(style, nullptr, 10)) : 0;
    return true;
  }

  // Only for a kept cell; hasValue: the cell has a v element; overflow: the
  // reader stopped gathering raw past kMaxCellRawBytes.
  bool EndCell(bool hasValue, std::string_view raw, bool overflow = false) {
    // No text of at most kMaxCellChars bytes can be longer than that.
    if (overflow || ((m_type == CellType::kInline || m_type == CellType::kText) && raw.size() > kMaxCellChars &&
                     DisplayedLength(raw) > kMaxCellChars))
      return CellTooLong();
    TextRef ref;
    if (!CellText(hasValue, raw, ref)) return false;
    if (ref.length == 0) return true;
    if (!m_budget.Add(m_type == CellType::kShared ? Utf8Size(m_out.text.View(ref)) : m_utf8Bytes)) {
      failure = WorkbookFailure(WorkbookError::kTableTooLarge,
                                "工作簿“" + m_name + "”无法读取：" + TableTooLargeText(m_limits) + "。");
      return false;
    }
    if (m_cellRow != m_currentNumber) FlushRow();
    if (m_currentNumber == 0) {
      m_currentNumber = m_cellRow;
      m_current.assign(static_cast<std::size_t>(m_columnCount), TextRef{});
    }
    m_current[m_column - 1] = ref;
    return true;
  }

 private:
  bool CellTooLong() {
    failure = WorkbookFailure(WorkbookError::kCellTooLong, "工作簿“" + m_name + "”无法读取：工作表“" + m_sheetName +
                                                               "”的 " + CellReference(m_cellRow, m_column) + "：" +
                                                               CellTooLongText() + "。");
    return false;
  }

  bool Fail(const std::string& what) {
    failure = WorkbookFailure(WorkbookError::kMalformed, "工作簿“" + m_name + "”无法读取：" + what + "。");
    return false;
  }

  void FlushRow() {
    if (m_currentNumber != 0) m_out.AddRow(m_currentNumber, m_currentNumber, m_current);
    m_currentNumber = 0;
  }

  void SortAndMergeRows() {
    const std::vector<TableRow>& listed = m_out.rows;
    std::vector<std::uint32_t> order(listed.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return listed[a].number < listed[b].number; });
    std::vector<TableRow> rows;
    std::vector<TextRef> cells;
    for (const std::uint32_t i : order) {
      const TableRow& row = listed[i];
      const TextRef* from = m_out.cells.data() + row.firstCell;
      if (!rows.empty() && rows.back().number == row.number) {
        for (std::uint32_t c = 0; c < row.cellCount; ++c)
          if (from[c].length != 0) cells[rows.back().firstCell + c] = from[c];
      } else {
        rows.push_back(TableRow{row.number, row.line, static_cast<std::uint32_t>(cells.size()), row.cellCount});
        cells.insert(cells.end(), from, from + row.cellCount);
      }
    }
    m_out.rows = std::move(rows);
    m_out.cells = std::move(cells);
  }

  // The cell's displayed text as a TextRef into the table's text (the
  // shared string's own for a shared cell); m_utf8Bytes its size as UTF-8
  // for any other cell.
  bool CellText(bool hasValue, std::string_view raw, TextRef& ref) {
    if (m_type == CellType::kInline || m_type == CellType::kText) {
      return Keep(raw, ref);
    } else if (m_type == CellType::kShared) {
      if (!hasValue) return true;
      unsigned long index = 0;
      auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), index);
      if (ec != std::errc() || end != raw.data() + raw.size() || index >= m_strings.Size())
        return Fail("单元格 " + CellReference(m_cellRow, m_column) + " 引用了不存在的共享字符串“" + std::string(raw) + "”");
      if (m_strings.TooLong(index)) return CellTooLong();
      ref = m_strings.At(index);
    } else if (m_type == CellType::kBoolean) {
      if (hasValue) return Keep(raw == "0" ? "FALSE" : "TRUE", ref);
    } else {
      if (!hasValue || raw.empty()) return true;
      NumberFormatKind kind = m_style < m_formats.size() ? m_formats[m_style] : NumberFormatKind::kGeneral;
      // As General shows it: the digits themselves.
      if (kind == NumberFormatKind::kGeneral && IsShortInteger(raw)) return Keep(raw, ref);
      double number = 0;
      auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), number);
      if (ec != std::errc() || end != raw.data() + raw.size())
        return Fail("单元格 " + CellReference(m_cellRow, m_column) + " 的数值“" + std::string(raw) + "”无效");
      return Keep(FormatNumber(number, kind), ref);
    }
    return true;
  }

  // Stores the decoded text of utf8 (raw cell text, escapes and all).
  bool Keep(std::string_view utf8, TextRef& ref) {
    m_utf8Bytes = DecodeText(utf8, m_decoded) ? utf8.size() : Utf8Size(m_decoded);
    ref = m_out.text.Add(m_decoded);
    return true;
  }

  const std::string& m_name;
  const std::string& m_sheetName;
  const int m_columnCount;
  const SharedStrings& m_strings;
  const std::vector<NumberFormatKind>& m_formats;
  const TableLimits& m_limits;
  TableTextBudget m_budget;
  TableRows& m_out;

  int m_rowNumber = 0, m_column = 0, m_cellRow = 0;
  int m_minRow = kMaxSheetRows + 1, m_maxRow = 0;
  CellType m_type = CellType::kNumber;
  unsigned m_style = 0;
  int m_currentNumber = 0;  // the row being gathered, 0 for none
  std::vector<TextRef> m_current;
  std::u16string m_decoded;
  std::size_t m_utf8Bytes = 0;
};

// The sheet through the streaming reader: worksheet(1) > sheetData(2) >
// row(3) > c(4) > v(5) | is(5) > t(6) | is(5) > r(6) > t(7).
class SheetHandler : public XmlStreamHandler {
 public:
  explicit SheetHandler(SheetCells& cells) : m_cells(cells) {}

  void StartElement(std::string_view name, int depth, const char** attributes) override {
    if (depth == 2) {
      m_inSheetData = name == "sheetData";
    } else if (depth == 3 && m_inSheetData && name == "row") {
      m_inRow = true;
      if (!m_cells.StartRow(FindAttribute(attributes, "r"))) failure = m_cells.failure;
    } else if (depth == 4 && m_inRow && name == "c") {
      m_inCell = true;
      m_hasValue = false;
      m_overflow = false;
      m_text.clear();
      if (!m_cells.StartCell(FindAttribute(attributes, "r"), FindAttribute(attributes, "t"),
                             FindAttribute(attributes, "s"), m_keepCell))
        failure = m_cells.failure;
    } else if (m_inCell) {
      if (depth == 5) {
        m_inValue = name == "v";
        m_inInline = name == "is";
        if (m_inValue) m_hasValue = true;
      } else if (m_inInline) {
        if (depth == 6 && name == "r") m_inRun = true;
        m_inText = name == "t" && (depth == 6 || (depth == 7 && m_inRun));
      }
    }
  }

  void EndElement(std::string_view, int depth) override {
    m_inText = false;
    if (depth == 6) m_inRun = false;
    if (depth == 5) m_inValue = m_inInline = false;
    if (depth == 4 && m_inCell) {
      m_inCell = false;
      if (m_keepCell && !m_cells.EndCell(m_hasValue, m_text, m_overflow)) failure = m_cells.failure;
    }
    if (depth == 3) m_inRow = false;
    if (depth == 2) m_inSheetData = false;
  }

  void Text(std::string_view text) override {
    if (!(m_inValue || m_inText) || !m_keepCell || m_overflow) return;
    if (m_text.size() + text.size() > kMaxCellRawBytes) {
      m_overflow = true;
      return;
    }
    m_text.append(text);
  }

 private:
  SheetCells& m_cells;
  bool m_inSheetData = false, m_inRow = false, m_inCell = false, m_inValue = false;
  bool m_inInline = false, m_inRun = false, m_inText = false, m_hasValue = false, m_keepCell = false;
  bool m_overflow = false;
  std::string m_text;
};

// The text of a v or t element as one piece where it is one (the usual case:
// no copy), else gathered in a scratch string.
class TextPieces {
 public:
  explicit TextPieces(std::string& scratch) : m_scratch(scratch) {}
  std::string_view Text() const { return m_text; }

  // False when the element holds more than text (CDATA, a child element):
  // the streaming reader is the judge of such a sheet.
  // False also for malformed UTF-8, which pugixml passes through and expat
  // refuses.
  bool AddTextOf(pugi::xml_node element) {
    if (!Add(element.value())) return false;  // the first text, stored in the element by the parse
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_pcdata || !Add(child.value())) return false;
    }
    return true;
  }

 private:
  bool Add(std::string_view piece) {
    if (piece.empty()) return true;
    if (common::FindInvalidUtf8(piece) != std::string_view::npos) return false;
    if (m_pieces++ == 0) {
      m_text = piece;
      return true;
    }
    if (m_pieces == 2) m_scratch.assign(m_text);
    m_scratch.append(piece);
    m_text = m_scratch;
    return true;
  }

  std::string& m_scratch;
  std::string_view m_text;
  int m_pieces = 0;
};

// The rows of one batch: row > c > v | is > t | is > r > t, names compared
// without their prefix as the streaming reader compares them. False: a cell
// failed (failure set) or the batch holds what only the streaming reader
// reads exactly.
bool ReadRowBatch(pugi::xml_node batch, SheetCells& cells, std::string& scratch) {
  for (pugi::xml_node row = batch.first_child(); row; row = row.next_sibling()) {
    if (row.type() != pugi::node_element || !HasLocalName(row.name(), "row")) continue;
    if (!cells.StartRow(FindAttribute(row, "r"))) return false;
    for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
      if (cell.type() != pugi::node_element || !HasLocalName(cell.name(), "c")) continue;
      const char *ref = nullptr, *type = nullptr, *style = nullptr;
      for (pugi::xml_attribute a = cell.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        if (HasLocalName(name, "r")) {
          if (ref == nullptr) ref = a.value();
        } else if (HasLocalName(name, "t")) {
          if (type == nullptr) type = a.value();
        } else if (HasLocalName(name, "s")) {
          if (style == nullptr) style = a.value();
        }
      }
      bool keep = false;
      if (!cells.StartCell(ref, type, style, keep)) return false;
      if (!keep) continue;
      TextPieces text(scratch);
      bool hasValue = false;
      for (pugi::xml_node part = cell.first_child(); part; part = part.next_sibling()) {
        if (part.type() != pugi::node_element) continue;
        const char* name = part.name();
        if (HasLocalName(name, "v")) {
          hasValue = true;
          if (!text.AddTextOf(part)) return false;
        } else if (HasLocalName(name, "is")) {
          for (pugi::xml_node piece = part.first_child(); piece; piece = piece.next_sibling()) {
            if (piece.type() != pugi::node_element) continue;
            const char* pieceName = piece.name();
            if (HasLocalName(pieceName, "t")) {
              if (!text.AddTextOf(piece)) return false;
            } else if (HasLocalName(pieceName, "r")) {
              for (pugi::xml_node run = piece.first_child(); run; run = run.next_sibling())
                if (run.type() == pugi::node_element && HasLocalName(run.name(), "t") && !text.AddTextOf(run))
                  return false;
            }
          }
        }
      }
      if (!cells.EndCell(hasValue, text.Text())) return false;
    }
  }
  return true;
}

// A large part read in batches of items, or by the streaming reader where
// the batches cannot be cut safely (then from a fresh start: restart undoes
// what the batches had read and gives the streaming handler).
WorkbookStatus ReadLargePart(const std::string& path, ZipReader& zip, const std::string& part, const std::string& name,
                             const XlsxReadOptions& options, const XmlBatchFraming& framing,
                             const std::function<bool(pugi::xml_node)>& onBatch,
                             const std::function<XmlStreamHandler&()>& restart) {
  if (!options.streamingOnly) {
    WorkbookStatus status;
    if (ReadXmlBatches(zip, part, name, framing, onBatch, status) == XmlBatchResult::kRead) return {};
    if (status.code == WorkbookError::kTooLarge) return status;
    if (options.fellBack != nullptr) *options.fellBack = true;
    XmlStreamHandler& handler = restart();
    // A fresh reader: the part read twice must not count twice against the
    // limit of all parts inflated together.
    ZipReader again;
    status = again.Open(path, name);
    if (!status.ok()) return status;
    return StreamXmlPart(again, part, name, handler);
  }
  return StreamXmlPart(zip, part, name, restart());
}

WorkbookStatus ReadActiveSheet(const std::string& path, const std::string& name, int columnCount,
                               const XlsxReadOptions& options, TableRows& out) {
  ZipReader zip;
  WorkbookStatus status = zip.Open(path, name);
  if (!status.ok()) return status;
  XlsxPackage package;
  status = LoadXlsxPackage(zip, name, package);
  if (!status.ok()) return status;
  const SheetEntry& sheet = package.sheets[package.activeTab];
  if (!sheet.worksheet || sheet.path.empty())
    return WorkbookFailure(WorkbookError::kMalformed,
                           "工作簿“" + name + "”无法读取：活动工作表“" + sheet.name + "”不是普通工作表。");
  SharedStrings strings(out.text, name, options.limits);
  if (!package.sharedStringsPath.empty() && zip.Has(package.sharedStringsPath)) {
    XmlBatchFraming framing{"sst", 1, "si", options.batchBytes};
    status = ReadLargePart(
        path, zip, package.sharedStringsPath, name, options, framing,
        [&](pugi::xml_node batch) { return strings.ReadBatch(batch); },
        [&]() -> XmlStreamHandler& {
          strings.Clear();
          return strings;
        });
    if (!status.ok()) return status;
  }
  std::vector<NumberFormatKind> formats;
  if (!package.stylesPath.empty() && zip.Has(package.stylesPath)) {
    StyleFormats styles;
    status = StreamXmlPart(zip, package.stylesPath, name, styles);
    if (!status.ok()) return status;
    formats = styles.Kinds();
  }
  // A batch whose cell fails gives up too: the streaming reader then reports
  // the failure that comes first in the document, as it always has.
  auto cells = std::make_unique<SheetCells>(name, sheet.name, columnCount, strings, formats, options.limits, out);
  const std::uint64_t sharedEnd = out.text.End();
  std::unique_ptr<SheetHandler> handler;
  std::string scratch;
  XmlBatchFraming framing{"sheetData", 2, "row", options.batchBytes};
  status = ReadLargePart(
      path, zip, sheet.path, name, options, framing,
      [&](pugi::xml_node batch) { return ReadRowBatch(batch, *cells, scratch); },
      [&]() -> XmlStreamHandler& {
        out.rows.clear();
        out.cells.clear();
        out.text.Truncate(sharedEnd);
        cells = std::make_unique<SheetCells>(name, sheet.name, columnCount, strings, formats, options.limits, out);
        handler = std::make_unique<SheetHandler>(*cells);
        return *handler;
      });
  if (!status.ok()) return status;
  cells->Finish();
  return {};
}

}  // namespace

WorkbookStatus ReadXlsxActiveSheet(const std::string& path, const std::string& displayName, int columnCount,
                                   TableRows& table) {
  return ReadXlsxActiveSheet(path, displayName, columnCount, table, XlsxReadOptions());
}

WorkbookStatus ReadXlsxActiveSheet(const std::string& path, const std::string& displayName, int columnCount,
                                   TableRows& table, const XlsxReadOptions& options) {
  table = TableRows();
  try {
    TableRows read;
    WorkbookStatus status = ReadActiveSheet(path, displayName, columnCount, options, read);
    if (status.ok()) table = std::move(read);
    return status;
  } catch (const std::bad_alloc&) {
    table = TableRows();
    return WorkbookFailure(WorkbookError::kTooLarge, "工作簿“" + displayName + "”太大，内存不足，无法读取。");
  }
}

SheetRows UsedRangeFromA1(const TableRows& table, int columnCount) {
  SheetRows rows;
  if (table.lastUsedRow == 0) return rows;
  const int rowCount = table.lastUsedRow - table.firstUsedRow + 1;
  rows.assign(static_cast<std::size_t>(rowCount), std::vector<std::u16string>(static_cast<std::size_t>(columnCount)));
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const TableRow& row = table.rows[r];
    if (row.number > rowCount) break;
    for (int c = 0; c < columnCount && c < static_cast<int>(row.cellCount); ++c)
      rows[row.number - 1][c] = table.Cell(r, c);
  }
  return rows;
}

}  // namespace workbook
