/*
 * Turns the active sheet of an .xlsx into a grid of display texts. SheetReader opens the archive,
 * locates the sheet and loads shared strings and styles before the sheet itself, because cells
 * refer to both by index. ReadSheet first collects the non-empty cells and the range of rows, then
 * lays them out once the size is known. ReadXlsxActiveSheet hands the grid over only when all of
 * this succeeded.
 */
#include "tabrix/spreadsheet/xlsx_reader.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstring>

#include "tabrix/spreadsheet/number_format.h"
#include "tabrix/spreadsheet/xlsx_package.h"
#include "tabrix/spreadsheet/zip_archive.h"
#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

// Gives -1 for a character that is no hex digit, which makes DecodeText leave the sequence as it
// stands.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Workbooks escape characters XML cannot carry as _xHHHH_ (a line break as
// _x000D_); everything else is plain UTF-8.
std::u16string DecodeText(const std::string& utf8) {
  std::u16string text = FromUtf8(utf8);
  // Most texts hold no escape and return here. Searching the UTF-8 bytes is sound because
  // multi-byte sequences contain no ASCII bytes.
  if (utf8.find("_x") == std::string::npos) return text;
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape is seven units long, so i + 6 must still be inside the text before the closing
    // underscore is looked at.
    if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
      int value = 0;
      bool hex = true;
      for (std::size_t k = i + 2; k < i + 6; ++k) {
        // The range test comes before the narrowing: U+0130 cut to one byte would otherwise pass
        // for the digit 0.
        int h = text[k] < 128 ? HexValue(static_cast<char>(text[k])) : -1;
        if (h < 0) hex = false;
        value = value * 16 + (h < 0 ? 0 : h);
      }
      if (hex) {
        // "_x000D_" becomes the single unit 13. Skipping 6 here and 1 in the loop header passes
        // the whole escape; a sequence with a wrong digit falls through and is copied unit by
        // unit.
        out.push_back(static_cast<char16_t>(value));
        i += 6;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// The text of a string item: its own <t>, or its rich-text runs joined;
// phonetic hints (<rPh>) are not shown by Excel and are skipped.
std::string StringItemText(const pugi::xml_node& item) {
  // Escapes are left in the result; callers pass it to DecodeText. Only <t> directly below the
  // item or below a run is taken, so the <t> inside a phonetic hint is not reached.
  std::string text;
  for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
    const char* name = LocalName(child);
    if (std::strcmp(name, "t") == 0) {
      text += child.text().get();
    } else if (std::strcmp(name, "r") == 0) {
      text += ChildByLocalName(child, "t").text().get();
    }
  }
  return text;
}

// Serves a single Read: the string and format lists are appended to and not cleared, so a second
// call would find stale entries in front.
class SheetReader {
 public:
  SheetReader(const std::string& path, const std::string& displayName) : m_path(path), m_name(displayName) {}

  WorkbookStatus Read(int columnCount, SheetRows& rows) {
    WorkbookStatus status = m_zip.Open(m_path, m_name);
    if (!status.ok()) return status;
    XlsxPackage package;
    status = LoadXlsxPackage(m_zip, m_name, package);
    if (!status.ok()) return status;
    const SheetEntry& sheet = package.sheets[package.activeTab];
    if (!sheet.worksheet || sheet.path.empty())
      return Malformed("活动工作表“" + sheet.name + "”不是普通工作表");
    // A workbook may lack shared strings or styles. The lists then stay empty: a cell that refers
    // to a shared string is refused, while a number falls back to the general format.
    if (!package.sharedStringsPath.empty() && m_zip.Has(package.sharedStringsPath)) {
      status = LoadSharedStrings(package.sharedStringsPath);
      if (!status.ok()) return status;
    }
    if (!package.stylesPath.empty() && m_zip.Has(package.stylesPath)) {
      status = LoadStyles(package.stylesPath);
      if (!status.ok()) return status;
    }
    return ReadSheet(sheet.path, columnCount, rows);
  }

 private:
  struct PendingCell {
    int row;
    int column;
    std::u16string text;
  };

  WorkbookStatus Malformed(const std::string& what) {
    return WorkbookFailure(WorkbookError::kMalformed, "工作簿“" + m_name + "”无法读取：" + what + "。");
  }

  WorkbookStatus LoadSharedStrings(const std::string& part) {
    std::string data;
    pugi::xml_document doc;
    WorkbookStatus status = ReadXmlPart(m_zip, part, m_name, data, doc);
    if (!status.ok()) return status;
    // Each <si> is kept, even one with no text, because cells refer to strings by position.
    for (pugi::xml_node item : ChildByLocalName(doc, "sst").children())
      if (item.type() == pugi::node_element && std::strcmp(LocalName(item), "si") == 0)
        m_strings.push_back(StringItemText(item));
    return {};
  }

  WorkbookStatus LoadStyles(const std::string& part) {
    std::string data;
    pugi::xml_document doc;
    WorkbookStatus status = ReadXmlPart(m_zip, part, m_name, data, doc);
    if (!status.ok()) return status;
    pugi::xml_node styleSheet = ChildByLocalName(doc, "styleSheet");
    std::vector<std::pair<int, std::string>> codes;
    for (pugi::xml_node fmt : ChildByLocalName(styleSheet, "numFmts").children())
      if (fmt.type() == pugi::node_element)
        codes.emplace_back(fmt.attribute("numFmtId").as_int(-1), fmt.attribute("formatCode").value());
    for (pugi::xml_node xf : ChildByLocalName(styleSheet, "cellXfs").children()) {
      // Text and comment nodes must not produce an entry, or the style numbers of later cells
      // would be off by one.
      if (xf.type() != pugi::node_element) continue;
      int id = xf.attribute("numFmtId").as_int(0);
      // The built-in meaning of the id is the default; a format code the workbook declares for the
      // same id replaces it, the last one when there are several.
      NumberFormatKind kind = NumberFormatFromBuiltinId(id);
      for (const auto& [codeId, code] : codes)
        if (codeId == id) kind = NumberFormatFromCode(code);
      m_formats.push_back(kind);
    }
    return {};
  }

  // A cell without a value gives an empty text and success; only a bad index or a bad number
  // fails.
  WorkbookStatus CellText(const pugi::xml_node& cell, int row, int column, std::u16string& text) {
    std::string type = cell.attribute("t").value();
    pugi::xml_node value = ChildByLocalName(cell, "v");
    const char* raw = value.text().get();
    text.clear();
    if (type == "inlineStr") {
      text = DecodeText(StringItemText(ChildByLocalName(cell, "is")));
    } else if (type == "s") {
      if (!value) return {};
      unsigned long index = 0;
      auto [end, ec] = std::from_chars(raw, raw + std::strlen(raw), index);
      // The whole value must be a number inside the list: with three strings "2" is accepted, "3"
      // and "2x" are refused.
      if (ec != std::errc() || *end != '\0' || index >= m_strings.size())
        return Malformed("单元格 " + CellReference(row, column) + " 引用了不存在的共享字符串“" + raw + "”");
      text = DecodeText(m_strings[index]);
    } else if (type == "b") {
      if (value) text = std::strcmp(raw, "0") == 0 ? u"FALSE" : u"TRUE";
    } else if (type == "str" || type == "e" || type == "d") {
      // Cached formula strings, error values and ISO dates already are the text to show.
      text = DecodeText(raw);
    } else {
      if (!value || *raw == '\0') return {};
      // from_chars ignores the locale; a parser that follows it could stop at the point in "1.5"
      // where the decimal sign is a comma.
      double number = 0;
      auto [end, ec] = std::from_chars(raw, raw + std::strlen(raw), number);
      if (ec != std::errc() || *end != '\0') return Malformed("单元格 " + CellReference(row, column) + " 的数值“" + std::string(raw) + "”无效");
      unsigned style = cell.attribute("s").as_uint(0);
      // A missing style means entry 0; an index beyond the list is shown in the general format and
      // not refused.
      NumberFormatKind kind = style < m_formats.size() ? m_formats[style] : NumberFormatKind::kGeneral;
      text = FromUtf8(FormatNumber(number, kind));
    }
    return {};
  }

  WorkbookStatus ReadSheet(const std::string& part, int columnCount, SheetRows& rows) {
    std::string data;
    pugi::xml_document doc;
    WorkbookStatus status = ReadXmlPart(m_zip, part, m_name, data, doc);
    if (!status.ok()) return status;
    pugi::xml_node sheetData = ChildByLocalName(ChildByLocalName(doc, "worksheet"), "sheetData");

    std::vector<PendingCell> cells;
    // Starts above the highest valid row, so the first cell found sets both ends.
    int minRow = kMaxSheetRows + 1, maxRow = 0;
    int rowNumber = 0;
    for (pugi::xml_node row = sheetData.first_child(); row; row = row.next_sibling()) {
      if (row.type() != pugi::node_element || std::strcmp(LocalName(row), "row") != 0) continue;
      pugi::xml_attribute r = row.attribute("r");
      // A row without a number follows the one before it: after row 5 comes 6.
      if (r) {
        long n = std::strtol(r.value(), nullptr, 10);
        if (n < 1 || n > kMaxSheetRows) return Malformed("行号“" + std::string(r.value()) + "”超出工作表范围");
        rowNumber = static_cast<int>(n);
      } else if (++rowNumber > kMaxSheetRows) {
        return Malformed("行数超出工作表范围");
      }
      int column = 0;
      for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
        if (cell.type() != pugi::node_element || std::strcmp(LocalName(cell), "c") != 0) continue;
        // The cell's own reference decides over the row's number. It also sets column, so an
        // unreferenced cell after C3 is taken as column 4.
        int cellRow = rowNumber;
        pugi::xml_attribute ref = cell.attribute("r");
        if (ref) {
          if (!ParseCellReference(ref.value(), cellRow, column))
            return Malformed("单元格引用“" + std::string(ref.value()) + "”无效");
        } else if (++column > kMaxSheetColumns) {
          return Malformed("第 " + std::to_string(rowNumber) + " 行的列数超出工作表范围");
        }
        // The range grows before the column filter and whatever the cell holds, so an empty cell
        // or one right of the wanted columns still counts as used.
        minRow = std::min(minRow, cellRow);
        maxRow = std::max(maxRow, cellRow);
        if (column > columnCount) continue;
        PendingCell pending{cellRow, column, {}};
        status = CellText(cell, cellRow, column, pending.text);
        if (!status.ok()) return status;
        if (!pending.text.empty()) cells.push_back(std::move(pending));
      }
    }
    rows.clear();
    if (maxRow == 0) return {};
    // With used rows 3..10 this is 8, and the rows returned are sheet rows 1..8: the first two
    // come back empty and rows 9 and 10 are left out.
    int rowCount = maxRow - minRow + 1;
    rows.assign(rowCount, std::vector<std::u16string>(columnCount));
    for (PendingCell& cell : cells)
      if (cell.row <= rowCount) rows[cell.row - 1][cell.column - 1] = std::move(cell.text);
    return {};
  }

  std::string m_path;
  std::string m_name;
  ZipReader m_zip;
  // Raw texts in <si> order, still escaped; CellText decodes one when a cell uses it.
  std::vector<std::string> m_strings;
  // One kind for each <xf> of cellXfs, indexed by a cell's s attribute.
  std::vector<NumberFormatKind> m_formats;
};

}  // namespace

WorkbookStatus ReadXlsxActiveSheet(const std::string& path, const std::string& displayName,
                                   int columnCount, SheetRows& rows) {
  rows.clear();
  SheetReader reader(path, displayName);
  // Read into a local grid, so the caller's rows stay empty when any step fails.
  SheetRows read;
  WorkbookStatus status = reader.Read(columnCount, read);
  if (status.ok()) rows = std::move(read);
  return status;
}

}  // namespace tabrix
