#include "common/workbook/xls_reader.h"

#include <freexl.h>

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/platform/file_open.h"
#include "common/platform/utf8_text.h"
#include "common/workbook/number_format.h"
#include "common/workbook/workbook_kind.h"
#include "common/workbook/xlsx_package.h"

namespace workbook {
namespace {

// The BIFF records read here beside freexl, for what it does not tell: the
// active sheet and the number formats of the cells. A record is type (2),
// data length (2), data; numbers little-endian. In the globals:
//   WINDOW1    0x003D  current tab (2) at 10
//   FORMAT     0x041E  format id (2), then the code: BIFF8 a character count
//                      (2), a flags byte (bit 0: UTF-16LE, else 8-bit),
//                      the characters; BIFF5 a count (1) and 8-bit characters
//   XF         0x00E0  font (2), format id (2)
//   BOUNDSHEET 0x0085  stream offset of the sheet's BOF (4), visibility (1),
//                      sheet type (1; 0 = worksheet, 2 = chart, 6 = VB module)
// In a sheet, numbers and formulas begin with row (2), column (2), XF (2):
//   NUMBER 0x0203, RK 0x027E, FORMULA 0x0006 (its result, 8 bytes at 6, is a
//   number unless its last two bytes are FFFF); MULRK 0x00BD is row (2),
//   first column (2), then XF (2) and value (4) per column, last column (2).
// BOF 0x0809 and EOF 0x000A bracket each substream (a sheet may hold
// embedded ones, a chart's).
constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kWindow1 = 0x003D;
constexpr std::uint16_t kFormat = 0x041E;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kMulRk = 0x00BD;

std::uint16_t Le16(std::string_view s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}
std::uint32_t Le32(std::string_view s, std::size_t at) {
  return Le16(s, at) | static_cast<std::uint32_t>(Le16(s, at + 2)) << 16;
}

struct BiffRecord {
  std::uint16_t type;
  std::string_view data;
};

// Calls onRecord for each whole record from `at` on, while it returns true.
template <typename OnRecord>
void ForEachRecord(std::string_view stream, std::size_t at, OnRecord onRecord) {
  while (at + 4 <= stream.size()) {
    const std::size_t length = Le16(stream, at + 2);
    if (at + 4 + length > stream.size()) return;
    if (!onRecord(BiffRecord{Le16(stream, at), stream.substr(at + 4, length)})) return;
    at += 4 + length;
  }
}

struct BiffSheet {
  std::uint32_t offset;
  int type;
};

struct BiffGlobals {
  int currentTab = -1;
  std::vector<BiffSheet> sheets;
  std::vector<NumberFormatKind> xfKinds;
};

std::string FormatCode(std::string_view data, bool biff8) {
  std::string code;
  if (biff8) {
    if (data.size() < 5) return code;
    const std::size_t count = Le16(data, 2);
    const bool wide = (static_cast<unsigned char>(data[4]) & 1) != 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = 5 + (wide ? 2 * i : i);
      if (at + (wide ? 2 : 1) > data.size()) break;
      const unsigned c = wide ? Le16(data, at) : static_cast<unsigned char>(data[at]);
      code.push_back(c < 0x80 ? static_cast<char>(c) : '?');  // what counts here is ASCII
    }
  } else if (data.size() >= 3) {
    code = std::string(data.substr(3, std::min<std::size_t>(static_cast<unsigned char>(data[2]), data.size() - 3)));
  }
  return code;
}

BiffGlobals ReadGlobals(std::string_view stream, bool biff8) {
  BiffGlobals globals;
  std::vector<std::pair<int, NumberFormatKind>> codes;
  std::vector<int> xfFormats;
  ForEachRecord(stream, 0, [&](const BiffRecord& r) {
    if (r.type == kEof) return false;
    if (r.type == kWindow1 && r.data.size() >= 12 && globals.currentTab < 0) globals.currentTab = Le16(r.data, 10);
    if (r.type == kBoundSheet && r.data.size() >= 6)
      globals.sheets.push_back(BiffSheet{Le32(r.data, 0), static_cast<unsigned char>(r.data[5])});
    if (r.type == kFormat && r.data.size() >= 2)
      codes.emplace_back(Le16(r.data, 0), NumberFormatFromCode(FormatCode(r.data, biff8)));
    if (r.type == kXf && r.data.size() >= 4) xfFormats.push_back(Le16(r.data, 2));
    return true;
  });
  for (int id : xfFormats) {
    NumberFormatKind kind = NumberFormatFromBuiltinId(id);
    for (const auto& [codeId, codeKind] : codes)
      if (codeId == id) kind = codeKind;
    globals.xfKinds.push_back(kind);
  }
  return globals;
}

// The index freexl gives the active sheet: the current tab counted among
// the sheets freexl lists (worksheets, when it lists fewer than the
// workbook's sheets). 0 when the window does not say.
unsigned ActiveSheetIndex(const BiffGlobals& globals, unsigned freexlSheets) {
  const int tab = globals.currentTab;
  if (tab < 0 || static_cast<std::size_t>(tab) >= globals.sheets.size()) return 0;
  if (globals.sheets.size() == freexlSheets) return static_cast<unsigned>(tab);
  if (globals.sheets[static_cast<std::size_t>(tab)].type != 0) return 0;
  return static_cast<unsigned>(
      std::count_if(globals.sheets.begin(), globals.sheets.begin() + tab, [](const BiffSheet& s) { return s.type == 0; }));
}

// What the active sheet holds beyond freexl's cells: freexl passes on no
// boolean, no error value and no formula result, which the converter road
// shows as TRUE/FALSE, #DIV/0! and the formula's cached value. Keyed by
// row << 16 | column.
struct SheetExtras {
  std::map<std::uint32_t, std::string> texts;  // within the table's columns
  std::vector<std::uint32_t> rows;             // rows holding one, any column
  bool formatted = false;   // a number shown otherwise than General
  bool unreadable = false;  // a formula's text in an 8-bit code page
};

std::string ErrorText(unsigned code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    default: return "#N/A";
  }
}

// A formula's string result (STRING 0x0207, right after its FORMULA): BIFF8
// a count (2), flags (1; bit 0 UTF-16LE), the characters; BIFF5 a count (2)
// and 8-bit characters of the workbook's code page, taken here only when
// ASCII.
bool FormulaString(std::string_view d, bool biff8, std::string& text) {
  if (d.size() < 2) return false;
  const std::size_t count = Le16(d, 0);
  if (!biff8) {
    if (d.size() < 2 + count) return false;
    text = std::string(d.substr(2, count));
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  }
  if (d.size() < 3) return false;
  const bool wide = (static_cast<unsigned char>(d[2]) & 1) != 0;
  if (d.size() < 3 + count * (wide ? 2 : 1)) return false;
  std::u16string units;
  for (std::size_t i = 0; i < count; ++i)
    units.push_back(wide ? static_cast<char16_t>(Le16(d, 3 + 2 * i)) : static_cast<unsigned char>(d[3 + i]));
  text = common::ToUtf8(units);
  return true;
}

// A formula's truth value as the converter road shows it. LibreOffice saves
// a plain TRUE or FALSE cell as a formula of one constant and reads that
// back as a truth value; any other formula's truth value it shows as the
// number 1 or 0. The formula's tokens follow its result: flags (2), chain
// (4), token bytes (2, at 20), tokens. A lone constant is ptgBool (0x1D)
// and its value (1), or a call of TRUE() or FALSE(): ptgFunc (0x21, 0x41
// or 0x61) and the function's number (2; 34 TRUE, 35 FALSE).
std::string TruthText(std::string_view d, bool value) {
  const std::size_t tokens = d.size() >= 22 ? Le16(d, 20) : 0;
  const bool constant = tokens == 2 && d.size() >= 24 && d[22] == 0x1D;
  const bool call = tokens == 3 && d.size() >= 25 && (d[22] == 0x21 || d[22] == 0x41 || d[22] == 0x61) &&
                    (Le16(d, 23) == 34 || Le16(d, 23) == 35);
  if (constant || call) return value ? "TRUE" : "FALSE";
  return value ? "1" : "0";
}

constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kString = 0x0207;

SheetExtras ReadSheetExtras(std::string_view stream, const BiffGlobals& globals, int columnCount, bool biff8) {
  SheetExtras extras;
  const int tab = std::max(globals.currentTab, 0);
  if (static_cast<std::size_t>(tab) >= globals.sheets.size()) return extras;
  const auto formatted = [&](std::size_t column, std::size_t xf) {
    return column < static_cast<std::size_t>(columnCount) && xf < globals.xfKinds.size() &&
           globals.xfKinds[xf] != NumberFormatKind::kGeneral;
  };
  const auto keep = [&](std::uint32_t row, std::uint32_t column, std::string text) {
    if (extras.rows.empty() || extras.rows.back() != row) extras.rows.push_back(row);
    if (column < static_cast<std::uint32_t>(columnCount)) extras.texts[row << 16 | column] = std::move(text);
  };
  int depth = 0;
  bool stringPending = false;
  std::uint32_t pendingRow = 0, pendingColumn = 0;
  ForEachRecord(stream, globals.sheets[static_cast<std::size_t>(tab)].offset, [&](const BiffRecord& r) {
    if (r.type == kBof) ++depth;
    if (r.type == kEof) return --depth > 0;
    if (depth == 0) return false;  // the offset did not point at a BOF
    if (depth > 1) return true;
    const std::string_view d = r.data;
    if (r.type == kString && stringPending) {
      std::string text;
      if (FormulaString(d, biff8, text))
        keep(pendingRow, pendingColumn, std::move(text));
      else
        extras.unreadable = extras.unreadable || pendingColumn < static_cast<std::uint32_t>(columnCount);
    }
    stringPending = false;
    if ((r.type == kNumber || r.type == kRk) && d.size() >= 6)
      extras.formatted = extras.formatted || formatted(Le16(d, 2), Le16(d, 4));
    if (r.type == kMulRk && d.size() >= 6)
      for (std::size_t at = 4, column = Le16(d, 2); at + 6 <= d.size() - 2; at += 6, ++column)
        extras.formatted = extras.formatted || formatted(column, Le16(d, at));
    if (r.type == kBoolErr && d.size() >= 8) {
      const unsigned value = static_cast<unsigned char>(d[6]);
      keep(Le16(d, 0), Le16(d, 2), d[7] != 0 ? ErrorText(value) : value != 0 ? "TRUE" : "FALSE");
    }
    if (r.type == kFormula && d.size() >= 14) {
      const std::uint32_t row = Le16(d, 0), column = Le16(d, 2);
      if (Le16(d, 12) != 0xFFFF) {
        double number = 0;
        std::uint64_t bits = static_cast<std::uint64_t>(Le32(d, 10)) << 32 | Le32(d, 6);
        std::memcpy(&number, &bits, sizeof number);
        extras.formatted = extras.formatted || formatted(column, Le16(d, 4));
        keep(row, column, FormatNumber(number, NumberFormatKind::kGeneral));
      } else {
        switch (static_cast<unsigned char>(d[6])) {
          case 0:  // the text follows in a STRING record
            stringPending = true;
            pendingRow = row;
            pendingColumn = column;
            break;
          case 1: keep(row, column, TruthText(d, d[8] != 0)); break;
          case 2: keep(row, column, ErrorText(static_cast<unsigned char>(d[8]))); break;
          default: break;  // an empty text
        }
      }
    }
    return true;
  });
  std::sort(extras.rows.begin(), extras.rows.end());
  extras.rows.erase(std::unique(extras.rows.begin(), extras.rows.end()), extras.rows.end());
  return extras;
}

std::string FreexlReason(int code) {
  switch (code) {
    case FREEXL_INSUFFICIENT_MEMORY: return "内存不足";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "文件里没有工作簿数据";
    case FREEXL_BIFF_INVALID_SST:
    case FREEXL_BIFF_ILLEGAL_SST_INDEX: return "共享字符串表已损坏";
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET: return "文字的编码无法识别";
    case FREEXL_BIFF_INVALID_BOF: return "工作表记录已损坏";
    default: return "文件结构已损坏（错误 " + std::to_string(code) + "）";
  }
}

class Handle {
 public:
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (m_handle != nullptr) freexl_close(m_handle);
  }
  int Open(const std::string& path) { return freexl_open(path.c_str(), &m_handle); }
  const void* get() const { return m_handle; }

 private:
  const void* m_handle = nullptr;
};

class SheetReader {
 public:
  SheetReader(const void* xls, const std::string& name, const std::string& sheetName, bool from1904,
              const SheetExtras& extras, const TableLimits& limits, TableRows& out)
      : m_xls(xls), m_name(name), m_sheetName(sheetName), m_from1904(from1904), m_extras(extras), m_limits(limits),
        m_budget(limits), m_out(out) {}

  WorkbookStatus Read(int columnCount, unsigned rows, unsigned short columns) {
    m_rows = rows;
    m_columns = columns;
    std::vector<TextRef> refs(static_cast<std::size_t>(columnCount));
    const unsigned lastRow = m_extras.rows.empty() ? rows : std::max<unsigned>(rows, m_extras.rows.back() + 1);
    for (unsigned r = 0; r < lastRow; ++r) {
      bool any = false;
      std::fill(refs.begin(), refs.end(), TextRef{});
      for (int c = 0; c < columnCount; ++c) {
        WorkbookStatus status = CellText(r, static_cast<unsigned short>(c), refs[static_cast<std::size_t>(c)]);
        if (!status.ok()) return status;
        any = any || refs[static_cast<std::size_t>(c)].length != 0;
      }
      if (any || RowHoldsAValue(r, static_cast<unsigned short>(std::min<int>(columnCount, columns)))) {
        if (m_out.firstUsedRow == 0) m_out.firstUsedRow = static_cast<int>(r) + 1;
        m_out.lastUsedRow = static_cast<int>(r) + 1;
      }
      if (any) m_out.AddRow(static_cast<int>(r) + 1, static_cast<int>(r) + 1, refs);
    }
    return {};
  }

 private:
  // Whether the row holds a value past the columns read: the used range
  // counts rows with a value in any column.
  bool RowHoldsAValue(unsigned r, unsigned short from) {
    if (std::binary_search(m_extras.rows.begin(), m_extras.rows.end(), r)) return true;
    for (unsigned short c = from; r < m_rows && c < m_columns; ++c) {
      FreeXL_CellValue value;
      if (freexl_get_cell_value(m_xls, r, c, &value) == FREEXL_OK && value.type != FREEXL_CELL_NULL) return true;
    }
    return false;
  }

  WorkbookStatus CellText(unsigned r, unsigned short c, TextRef& ref) {
    FreeXL_CellValue value;
    value.type = FREEXL_CELL_NULL;
    if (r < m_rows && c < m_columns) {
      const int code = freexl_get_cell_value(m_xls, r, c, &value);
      if (code != FREEXL_OK) return Damaged(code);
    }
    std::string text;
    switch (value.type) {
      case FREEXL_CELL_INT: text = FormatNumber(value.value.int_value, NumberFormatKind::kGeneral); break;
      case FREEXL_CELL_DOUBLE: text = FormatNumber(value.value.double_value, NumberFormatKind::kGeneral); break;
      case FREEXL_CELL_TEXT:
      case FREEXL_CELL_SST_TEXT:
        if (value.value.text_value != nullptr) text = value.value.text_value;
        break;
      case FREEXL_CELL_DATE:
      case FREEXL_CELL_DATETIME:
      case FREEXL_CELL_TIME: {
        double serial = 0;
        if (value.value.text_value != nullptr && XlsSerialFromText(value.value.text_value, m_from1904, serial))
          text = FormatNumber(serial, NumberFormatKind::kGeneral);
        break;
      }
      default: {
        auto extra = m_extras.texts.find(r << 16 | c);
        if (extra != m_extras.texts.end()) text = extra->second;
      }
    }
    if (text.empty()) return {};
    if (Utf16Size(text) > kMaxCellChars) return CellTooLong(r, c);
    if (!m_budget.Add(text.size()))
      return WorkbookFailure(WorkbookError::kTableTooLarge,
                             "工作簿“" + m_name + "”无法读取：" + TableTooLargeText(m_limits) + "。");
    ref = m_out.text.Add(common::FromUtf8(text));
    return {};
  }

  WorkbookStatus CellTooLong(unsigned r, unsigned short c) const {
    return WorkbookFailure(WorkbookError::kCellTooLong, "工作簿“" + m_name + "”无法读取：工作表“" + m_sheetName +
                                                            "”的 " + CellReference(static_cast<int>(r) + 1, c + 1) +
                                                            "：" + CellTooLongText() + "。");
  }

  WorkbookStatus Damaged(int code) const {
    return WorkbookFailure(WorkbookError::kMalformed, "工作簿“" + m_name + "”无法读取：" + FreexlReason(code) + "。");
  }

  const void* m_xls;
  const std::string& m_name;
  const std::string& m_sheetName;
  bool m_from1904;
  const SheetExtras& m_extras;
  const TableLimits& m_limits;
  TableTextBudget m_budget;
  TableRows& m_out;
  unsigned m_rows = 0;
  unsigned short m_columns = 0;
};

WorkbookStatus ReadSheet(const std::string& path, const std::string& name, int columnCount,
                         const XlsReadOptions& options, TableRows& out) {
  std::error_code ec;
  if (!std::filesystem::exists(common::PathFromUtf8(path), ec))
    return WorkbookFailure(WorkbookError::kFileMissing, "找不到文件“" + name + "”。");
  if (!XlsDirectoryNamesFit(path))
    return WorkbookFailure(WorkbookError::kNotWorkbook, "“" + name + "”不是Excel 97-2003工作簿（.xls）或已损坏。");
  Handle xls;
  const int opened = xls.Open(path);
  if (opened == FREEXL_FILE_NOT_FOUND)
    return WorkbookFailure(WorkbookError::kFileMissing, "找不到文件“" + name + "”。");
  if (opened == FREEXL_INSUFFICIENT_MEMORY)
    return WorkbookFailure(WorkbookError::kTooLarge, "工作簿“" + name + "”太大，内存不足，无法读取。");
  if (opened != FREEXL_OK)
    return WorkbookFailure(WorkbookError::kNotWorkbook,
                           "“" + name + "”不是Excel 97-2003工作簿（.xls）或已损坏：" + FreexlReason(opened) + "。");
  unsigned info = 0;
  if (freexl_get_info(xls.get(), FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
    return WorkbookFailure(WorkbookError::kUnreadable,
                           "工作簿“" + name + "”已加密（设有打开密码），无法读取：请在Excel中取消密码后另存，再打开。");
  unsigned sheets = 0;
  if (freexl_get_info(xls.get(), FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
    return WorkbookFailure(WorkbookError::kMalformed, "工作簿“" + name + "”无法读取：文件里没有工作表。");
  const bool from1904 =
      freexl_get_info(xls.get(), FREEXL_BIFF_DATEMODE, &info) == FREEXL_OK && info == FREEXL_BIFF_DATEMODE_1904;
  const bool biff8 = freexl_get_info(xls.get(), FREEXL_BIFF_VERSION, &info) == FREEXL_OK && info == FREEXL_BIFF_VER_8;
  const std::string stream = ReadXlsWorkbookStreamStart(path, SIZE_MAX);
  const BiffGlobals globals = ReadGlobals(stream, biff8);
  const unsigned short active = static_cast<unsigned short>(std::min(ActiveSheetIndex(globals, sheets), sheets - 1));
  const SheetExtras extras = ReadSheetExtras(stream, globals, columnCount, biff8);
  if (options.differsFromExcel != nullptr) *options.differsFromExcel = extras.formatted || extras.unreadable;
  int code = freexl_select_active_worksheet(xls.get(), active);
  if (code != FREEXL_OK)
    return WorkbookFailure(WorkbookError::kMalformed, "工作簿“" + name + "”无法读取：" + FreexlReason(code) + "。");
  const char* sheetName = nullptr;
  std::string sheet;
  if (freexl_get_worksheet_name(xls.get(), active, &sheetName) == FREEXL_OK && sheetName != nullptr) sheet = sheetName;
  unsigned rows = 0;
  unsigned short columns = 0;
  code = freexl_worksheet_dimensions(xls.get(), &rows, &columns);
  if (code != FREEXL_OK)
    return WorkbookFailure(WorkbookError::kMalformed, "工作簿“" + name + "”无法读取：" + FreexlReason(code) + "。");
  return SheetReader(xls.get(), name, sheet, from1904, extras, options.limits, out).Read(columnCount, rows, columns);
}

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

bool XlsSerialFromText(const std::string& text, bool from1904, double& serial) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
  double days = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) == 3) {
    if (mo < 1 || mo > 12 || d < 1 || d > 31) return false;
    // Excel's 1900 count takes 1900 for a leap year, so from March 1900 on
    // its serials are the days since 1899-12-30.
    days = static_cast<double>(from1904 ? DaysFromCivil(y, mo, d) - DaysFromCivil(1904, 1, 1)
                                        : DaysFromCivil(y, mo, d) - DaysFromCivil(1899, 12, 30));
    if (text[static_cast<std::size_t>(used)] == '\0') {
      serial = days;
      return true;
    }
    if (text[static_cast<std::size_t>(used)] != ' ') return false;
    ++used;
  }
  int rest = 0;
  if (std::sscanf(text.c_str() + used, "%2d:%2d:%2d%n", &h, &mi, &s, &rest) != 3 || text[used + rest] != '\0')
    return false;
  serial = days + (h * 3600 + mi * 60 + s) / 86400.0;
  return true;
}

WorkbookStatus ReadXlsActiveSheet(const std::string& path, const std::string& displayName, int columnCount,
                                  TableRows& table, const XlsReadOptions& options) {
  table = TableRows();
  try {
    TableRows read;
    WorkbookStatus status = ReadSheet(path, displayName, columnCount, options, read);
    if (status.ok()) table = std::move(read);
    return status;
  } catch (const std::bad_alloc&) {
    table = TableRows();
    return WorkbookFailure(WorkbookError::kTooLarge, "工作簿“" + displayName + "”太大，内存不足，无法读取。");
  }
}

}  // namespace workbook
