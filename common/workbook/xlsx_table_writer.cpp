/*
 * Writes a header and rows of text as a one-sheet .xlsx package. The public function checks the
 * table against the sheet limits, then adds the parts to a zip in turn: the small fixed parts are
 * built whole as strings, while the sheet comes from a producer that hands over one row a piece,
 * so its XML need not be held in memory at once. The parts refer to each other by name and id, so
 * a change to a part's name or id has to be made everywhere it is used.
 */
#include "common/workbook/xlsx_table_writer.h"

#include <new>

#include "common/platform/utf8_text.h"
#include "common/workbook/xlsx_cell_text.h"
#include "common/workbook/xlsx_package.h"
#include "common/workbook/zip_archive.h"

namespace workbook {
namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves twice: as the r: namespace of the workbook part, and as the prefix of the relationship
// types, which append /worksheet and the like.
constexpr const char* kRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Each Override names a part by its path in the zip with a leading slash, so these paths must
// match the names WriteXlsxTable adds. The relationship parts are covered by the rels Default.
std::string ContentTypes() {
  return std::string(kDeclaration) +
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
         "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
         "<Override PartName=\"/xl/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
         "</Types>";
}

std::string RootRelationships() {
  return std::string(kDeclaration) +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" + kRelationships + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
         "</Relationships>";
}

// Targets are relative to xl/, the folder of the workbook part. rId1 is the id the sheet element
// in Workbook() points to.
std::string WorkbookRelationships() {
  return std::string(kDeclaration) +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" + kRelationships + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"" + kRelationships + "/styles\" Target=\"styles.xml\"/>"
         "</Relationships>";
}

// Excel refuses a tab name that is empty, longer than 31 characters or holds
// one of []:*?/\ .
std::string SheetNameOf(const std::u16string& name) {
  // Counts UTF-16 units. The replacements below are one for one, so the length stays within 31;
  // escaping comes last, since entities lengthen only the XML and not the name Excel reads.
  // "Q1/Q2" becomes "Q1_Q2".
  std::u16string clean = name.substr(0, 31);
  for (char16_t& c : clean)
    if (std::u16string_view(u"[]:*?/\\").find(c) != std::u16string_view::npos || c < 0x20) c = u'_';
  if (clean.empty()) clean = u"Sheet1";
  std::string out;
  AppendXmlEscaped(out, common::ToUtf8(clean), true);
  return out;
}

std::string Workbook(const std::u16string& sheetName) {
  return std::string(kDeclaration) + "<workbook xmlns=\"" + kMainNamespace + "\" xmlns:r=\"" + kRelationships +
         "\"><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets><sheet name=\"" + SheetNameOf(sheetName) +
         "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
}

// The least a styles part holds for Excel to take it: one font, the two
// fills it reserves, one border, one cell format.
std::string Styles() {
  // The sheet's cells carry no style index and so take cell format 0, the General one defined
  // here. Each count must agree with the elements that follow it.
  return std::string(kDeclaration) + "<styleSheet xmlns=\"" + kMainNamespace +
         "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
         "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "</styleSheet>";
}

// The sheet, one row a piece: the header as row 1, then the rows.
class TableSheet : public EntryProducer {
 public:
  TableSheet(const std::vector<std::u16string>& header, const std::vector<std::vector<std::u16string>>& rows,
             const std::vector<bool>& numberColumns)
      : m_header(header), m_rows(rows), m_numberColumns(numberColumns) {}

  // The next call to Next starts again from the XML declaration, so a second pass gives the same
  // text as long as the table has not changed.
  void Rewind() override { m_next = 0; }

  // Appends one piece to out and returns whether more follow. The call that returns false still
  // appends the closing tags, so the caller must use out then too. The first call puts the opening
  // tags and the header row in one piece.
  bool Next(std::string& out) override {
    const std::size_t total = m_rows.size() + 1;
    if (m_next == 0) {
      out += kDeclaration;
      out += "<worksheet xmlns=\"";
      out += kMainNamespace;
      out += "\"><sheetData>";
    }
    if (m_next < total) {
      const std::size_t index = m_next++;
      // Index 0 is the header; index 3 is sheet row 4 and takes m_rows[2].
      AppendRow(out, static_cast<int>(index) + 1, index == 0 ? m_header : m_rows[index - 1], index != 0);
      return true;
    }
    out += "</sheetData></worksheet>";
    return false;
  }

 private:
  // A plain decimal: no exponent, no leading zero before other digits (that
  // is a code such as 0012, not a number), no sign but a leading minus, no
  // negative zero. Trailing zeros after the point are the number's format
  // ("2.0" from a "%.1f"), and a spreadsheet shows the value.
  static bool IsPlainDecimal(const std::u16string& text) {
    if (text == u"-0") return false;
    std::size_t i = text.starts_with(u'-') ? 1 : 0;
    const std::size_t digits = i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ++i;
    // Refuses text without a digit before the point, such as ".5", and "0012", where four digits
    // start with a zero; "0.5" passes, its whole part being a single digit.
    if (i == digits || (text[digits] == u'0' && i - digits > 1)) return false;
    if (i < text.size() && text[i] == u'.') {
      const std::size_t fraction = ++i;
      while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ++i;
      if (i == fraction) return false;
    }
    // Length counts the sign and the point too, so "-1234567890.1234", 16 characters with 14
    // digits, stays text. "-12.50" ends with i at 6, its full size, and is a number.
    return i == text.size() && i <= 15;  // within a double's exact digits
  }

  void AppendRow(std::string& out, int number, const std::vector<std::u16string>& cells, bool body) const {
    const std::string r = std::to_string(number);
    out += "<row r=\"" + r + "\">";
    for (std::size_t c = 0; c < cells.size(); ++c) {
      // Leaving a cell out shifts nothing, because each written cell carries its own reference:
      // with the second of three texts empty, columns 1 and 3 are written.
      if (cells[c].empty()) continue;
      const std::string ref = CellReference(number, static_cast<int>(c) + 1);
      // A header such as "2024" stays text even over a number column, and columns past the end of
      // numberColumns are text.
      if (body && c < m_numberColumns.size() && m_numberColumns[c] && IsPlainDecimal(cells[c])) {
        out += "<c r=\"" + ref + "\"><v>";
        // IsPlainDecimal let through only digits, a minus and a point, so narrowing each unit
        // loses nothing and no escaping is needed.
        for (char16_t ch : cells[c]) out += static_cast<char>(ch);
        out += "</v></c>";
        continue;
      }
      out += "<c r=\"" + ref + "\" t=\"inlineStr\">";
      AppendInlineString(out, "", cells[c]);
      out += "</c>";
    }
    out += "</row>";
  }

  // The table is referenced, not copied: the caller's vectors must outlive this object and stay
  // unchanged while it is read.
  const std::vector<std::u16string>& m_header;
  const std::vector<std::vector<std::u16string>>& m_rows;
  const std::vector<bool>& m_numberColumns;
  std::size_t m_next = 0;
};

}  // namespace

bool WriteXlsxTable(const std::string& path, const std::u16string& sheetName,
                    const std::vector<std::u16string>& header,
                    const std::vector<std::vector<std::u16string>>& rows, std::string& error,
                    const std::vector<bool>& numberColumns) {
  // The header takes one row, so at most kMaxSheetRows - 1 rows fit. The limits are checked before
  // Create, so a table refused here never touches the file at path.
  if (rows.size() + 1 > static_cast<std::size_t>(kMaxSheetRows)) {
    error = path + ": more rows than a sheet holds (" + std::to_string(kMaxSheetRows) + ")";
    return false;
  }
  for (const auto& row : rows)
    if (row.size() > static_cast<std::size_t>(kMaxSheetColumns) || header.size() > static_cast<std::size_t>(kMaxSheetColumns)) {
      error = path + ": more columns than a sheet holds (" + std::to_string(kMaxSheetColumns) + ")";
      return false;
    }
  try {
    TableSheet sheet(header, rows, numberColumns);
    ZipWriter zip;
    // The first step that fails ends the chain, and the later ones, Close included, are not
    // called.
    return zip.Create(path, error) && zip.Add("[Content_Types].xml", ContentTypes(), error) &&
           zip.Add("_rels/.rels", RootRelationships(), error) && zip.Add("xl/workbook.xml", Workbook(sheetName), error) &&
           zip.Add("xl/_rels/workbook.xml.rels", WorkbookRelationships(), error) &&
           zip.Add("xl/styles.xml", Styles(), error) && zip.AddProduced("xl/worksheets/sheet1.xml", sheet, error) &&
           zip.Close(error);
  } catch (const std::bad_alloc&) {
    error = path + ": not enough memory to write the workbook";
    return false;
  }
}

}  // namespace workbook
