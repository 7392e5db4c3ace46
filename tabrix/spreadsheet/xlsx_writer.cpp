/*
 * Builds a workbook from a template package: the worksheet after the template's active one
 * receives the table and becomes the active sheet, and the other parts are copied, a few of them
 * edited first. WriteXlsxFromTemplate parses and edits parts up front, collecting them in a map
 * keyed by part path, and only then creates the output and walks the template's zip entries. The
 * data sheet's entry is handed to DataSheetWriter, which must have passed Prepare by then: its
 * Next merges table and template rows by the row numbers that Prepare checked or filled in.
 */
#include "tabrix/spreadsheet/xlsx_writer.h"

#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <map>
#include <memory>

#include "common/workbook/xlsx_cell_text.h"
#include "common/workbook/xlsx_package.h"
#include "common/workbook/zip_archive.h"
#include "tabrix/spreadsheet/file_util.h"

namespace tabrix {
namespace {

using namespace workbook;

// pugixml hands over its output in pieces, so write has to append; the string is complete once the
// save or print call returns.
struct StringWriter : pugi::xml_writer {
  std::string data;
  void write(const void* bytes, size_t size) override { data.append(static_cast<const char*>(bytes), size); }
};

// format_raw adds no indentation or line breaks, and format_no_declaration keeps pugixml from
// adding an XML declaration of its own.
std::string Serialize(const pugi::xml_document& doc) {
  StringWriter writer;
  doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return writer.data;
}

// The prefix the document uses for the spreadsheet namespace ("" or "x:"),
// so written elements match their neighbours.
std::string PrefixOf(const pugi::xml_node& node) {
  const char* name = node.name();
  const char* colon = std::strchr(name, ':');
  // The colon stays in the result, so a local name can be put straight after it: "x:worksheet"
  // gives "x:", and "x:" + "row" matches the neighbours.
  return colon == nullptr ? std::string() : std::string(name, colon + 1);
}

// Appends the node with its whole subtree, so a template cell or row passes through with its
// formula, value and style index.
void AppendNode(std::string& out, const pugi::xml_node& node) {
  StringWriter writer;
  node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
  out += writer.data;
}

// Compares the name without its prefix, so "x:c" and "c" both match "c". The type test comes
// first: text, comments and the null node are turned away before their name is looked at.
bool IsElement(const pugi::xml_node& node, const char* localName) {
  return node.type() == pugi::node_element && std::strcmp(LocalName(node), localName) == 0;
}

// Relies on the cell having a usable reference, which IndexRows ensures for the template's cells:
// "C7" gives 3.
int ColumnOf(const pugi::xml_node& cell) {
  int row = 0, column = 0;
  ParseCellReference(cell.attribute("r").value(), row, column);
  return column;
}

// The data sheet: everything of the template's sheet but its rows goes
// through pugixml (a template is small); the rows are written as they go,
// the table's rows merged with the template's rows by number, so the sheet
// is never built as a tree. Is the EntryProducer of the sheet's zip entry.
class DataSheetWriter : public EntryProducer {
 public:
  // Only a reference to `rows` is kept, and Next reads from it long after construction, so the
  // source has to outlive this object.
  DataSheetWriter(pugi::xml_node worksheet, const SheetRowSource& rows)
      : m_worksheet(worksheet), m_prefix(PrefixOf(worksheet)), m_rows(rows) {}

  // false when a reference in the sheet is unusable.
  bool Prepare() {
    m_sheetData = ChildByLocalName(m_worksheet, "sheetData");
    if (!m_sheetData) return false;
    // Must come first: the steps below need the row list it fills and the cell references it
    // completes.
    if (!IndexRows()) return false;
    // Both edit elements outside sheetData and so have to run before the sheet is turned into
    // text. UpdateDimension also reads the template's cells, so it cannot wait until the rows are
    // removed.
    UpdateDimension();
    Select();
    // The template's rows move aside; a marker holds their place.
    for (const auto& [number, row] : m_templateRows) m_kept.append_copy(row);
    while (pugi::xml_node child = m_sheetData.first_child()) m_sheetData.remove_child(child);
    // The text also makes pugixml write separate opening and closing sheetData tags; an empty
    // element would come out as a single self-closed tag with no place for rows.
    m_sheetData.append_child(pugi::node_pcdata).set_value(kMarker);
    // The handles collected by IndexRows point at the rows just removed from the sheet and are
    // dead now. The list is rebuilt from the copies in m_kept, in the same order and with the same
    // numbers.
    m_templateRows.clear();
    for (pugi::xml_node row : m_kept.children()) m_templateRows.emplace_back(row.attribute("r").as_int(), row);
    std::string whole = Serialize(m_worksheet.root());
    std::size_t at = whole.find(kMarker);
    // The head ends just after the opening sheetData tag and the tail starts with the closing one,
    // so rows written between them complete the sheet.
    m_head = whole.substr(0, at);
    m_tail = whole.substr(at + std::strlen(kMarker));
    return true;
  }

  // Resets only the positions. Next consumes nothing that Prepare made, so the sheet can be
  // produced again from the start.
  void Rewind() override {
    m_step = 0;
    m_dataRow = 0;
    m_templateRow = 0;
  }

  // Each call appends one piece, the head, a single row or the tail, and returns true; false means
  // nothing was appended and the sheet is complete. With template rows 1 and 5 and three table
  // rows the pieces are head, 1 (merged), 2, 3, 5, tail.
  bool Next(std::string& out) override {
    if (m_step == 0) {
      out += m_head;
      m_step = 1;
      return true;
    }
    const bool moreData = m_dataRow < m_rows.RowCount();
    const bool moreTemplate = m_templateRow < m_templateRows.size();
    if (!moreData && !moreTemplate) {
      if (m_step == 2) return false;
      out += m_tail;
      m_step = 2;
      return true;
    }
    // Table row 0 goes to sheet row 1. A side that has run out counts as INT32_MAX, so the other
    // one wins the comparison; both cannot have run out here.
    const int dataNumber = moreData ? static_cast<int>(m_dataRow) + 1 : INT32_MAX;
    const int templateNumber = moreTemplate ? m_templateRows[m_templateRow].first : INT32_MAX;
    if (templateNumber < dataNumber) {
      AppendNode(out, m_templateRows[m_templateRow++].second);
    } else {
      pugi::xml_node templateRow;
      // On equal numbers both positions advance and the two rows become one; otherwise the table
      // row is new and templateRow stays null.
      if (templateNumber == dataNumber) templateRow = m_templateRows[m_templateRow++].second;
      AppendDataRow(out, dataNumber, m_dataRow++, templateRow);
    }
    return true;
  }

 private:
  // Only text of sheetData, which comes before any part of the sheet that
  // holds free text (header and footer), so its first occurrence is the one.
  static constexpr const char* kMarker = "tabrix-rows-9f3c";

  // Inside the class this hides the Serialize above, which takes a document; this one prints from
  // a node, here the root, so that what stands around the worksheet element is included.
  static std::string Serialize(const pugi::xml_node& node) {
    StringWriter writer;
    node.print(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return writer.data;
  }

  // Leaves the tag unfinished so that the caller can add attributes; the caller also writes the
  // closing ">" or "/>".
  void Open(std::string& out, const char* name) {
    out += '<';
    out += m_prefix;
    out += name;
  }
  void Close(std::string& out, const char* name) {
    out += "</";
    out += m_prefix;
    out += name;
    out += '>';
  }

  // The attributes of `node` as they stand, but `leftOut`.
  static void AppendAttributesExcept(std::string& out, const pugi::xml_node& node,
                                     const char* leftOut) {
    for (pugi::xml_attribute a : node.attributes()) {
      if (std::strcmp(a.name(), leftOut) == 0) continue;
      out += ' ';
      out += a.name();
      out += "=\"";
      // pugixml returns attribute values decoded, so a character such as & has to be escaped
      // again.
      AppendXmlEscaped(out, a.value(), true);
      out += '"';
    }
  }

  // A table row, over the template's row of the same number when there is
  // one: its attributes (but the span hint, which may no longer hold) and its
  // cells in the other columns stay; a written cell keeps its style.
  void AppendDataRow(std::string& out, int number, std::size_t row, const pugi::xml_node& templateRow) {
    Open(out, "row");
    if (templateRow) {
      AppendAttributesExcept(out, templateRow, "spans");
    } else {
      out += " r=\"" + std::to_string(number) + "\"";
    }
    out += '>';
    // Merges by column, relying on the template's cells being in rising order. With template cells
    // A, C and F and a table row of width 3, A and C are written over, B is new and F is copied
    // after the loop. A width of 0 leaves all the template's cells as they are.
    pugi::xml_node cell = templateRow ? templateRow.first_child() : pugi::xml_node();
    const int written = static_cast<int>(m_rows.Width(row));
    for (int column = 1; column <= written; ++column) {
      for (; cell && (!IsElement(cell, "c") || ColumnOf(cell) < column); cell = cell.next_sibling())
        if (IsElement(cell, "c")) AppendNode(out, cell);
      pugi::xml_node over;
      if (cell && ColumnOf(cell) == column) {
        over = cell;
        cell = cell.next_sibling();
      }
      // Called for empty text too, so a template value within the table's width is cleared instead
      // of showing through.
      AppendCell(out, number, column, m_rows.Text(row, static_cast<std::size_t>(column) - 1), over);
    }
    for (; cell; cell = cell.next_sibling())
      if (IsElement(cell, "c")) AppendNode(out, cell);
    Close(out, "row");
  }

  void AppendCell(std::string& out, int row, int column, std::u16string_view text, const pugi::xml_node& over) {
    Open(out, "c");
    if (over) {
      // The old type has to go, since it describes the old value: r="B2" s="4" t="s" becomes
      // r="B2" s="4" t="inlineStr". Left in place, t="s" would have the new content read as a
      // shared string index.
      AppendAttributesExcept(out, over, "t");
    } else {
      out += " r=\"" + CellReference(row, column) + "\"";
    }
    bool kept = false;  // children other than the value (rare: extensions)
    if (over)
      for (pugi::xml_node child : over.children())
        kept = kept || !(IsElement(child, "f") || IsElement(child, "v") || IsElement(child, "is"));
    // Empty text with nothing to keep gives a blank cell that still carries its style, such as <c
    // r="B2" s="4"/>.
    if (text.empty() && !kept) {
      out += "/>";
      return;
    }
    if (!text.empty()) out += " t=\"inlineStr\"";
    out += '>';
    // The old formula, value and inline string are left out here, so an overwritten formula cell
    // ends up as plain text.
    if (over)
      for (pugi::xml_node child : over.children())
        if (!(IsElement(child, "f") || IsElement(child, "v") || IsElement(child, "is"))) AppendNode(out, child);
    if (!text.empty()) AppendInlineString(out, m_prefix, text);
    Close(out, "c");
  }

  void Select() {
    pugi::xml_node views = ChildByLocalName(m_worksheet, "sheetViews");
    if (!views) {
      // The format fixes the order of a worksheet's children, and sheetViews comes before these
      // three. The first one present is the place to insert; Prepare has already made sure of
      // sheetData.
      pugi::xml_node before;
      for (const char* name : {"sheetFormatPr", "cols", "sheetData"})
        if (!before) before = ChildByLocalName(m_worksheet, name);
      views = m_worksheet.insert_child_before((m_prefix + "sheetViews").c_str(), before);
    }
    pugi::xml_node view = ChildByLocalName(views, "sheetView");
    if (!view) {
      view = views.append_child((m_prefix + "sheetView").c_str());
      view.append_attribute("workbookViewId") = "0";
    }
    if (!view.attribute("tabSelected")) view.append_attribute("tabSelected");
    view.attribute("tabSelected") = "1";
  }

  // Gives every template row and cell an explicit reference, so the merge
  // can go by number.
  bool IndexRows() {
    // Numbers must rise strictly, so a duplicate, a step back, zero or text that is no number is
    // refused. A row without a number follows the one before: after row 3 it becomes 4, and a
    // later explicit 4 then fails.
    int rowNumber = 0;
    for (pugi::xml_node row = m_sheetData.first_child(); row; row = row.next_sibling()) {
      if (!IsElement(row, "row")) continue;
      if (pugi::xml_attribute r = row.attribute("r")) {
        long n = std::strtol(r.value(), nullptr, 10);
        if (n <= rowNumber || n > kMaxSheetRows) return false;
        rowNumber = static_cast<int>(n);
      } else {
        if (++rowNumber > kMaxSheetRows) return false;
        row.append_attribute("r") = rowNumber;
      }
      m_templateRows.emplace_back(rowNumber, row);
      int column = 0;
      for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
        if (!IsElement(cell, "c")) continue;
        if (pugi::xml_attribute ref = cell.attribute("r")) {
          int cellRow = 0, cellColumn = 0;
          // The reference must name this very row and a column right of the previous cell. A cell
          // without one takes the next column: after C3 it becomes D3.
          if (!ParseCellReference(ref.value(), cellRow, cellColumn) || cellRow != rowNumber || cellColumn <= column)
            return false;
          column = cellColumn;
        } else {
          if (++column > kMaxSheetColumns) return false;
          cell.append_attribute("r") = CellReference(rowNumber, column).c_str();
        }
      }
    }
    return true;
  }

  // The used range: the template's cells and every written cell.
  void UpdateDimension() {
    pugi::xml_node dimension = ChildByLocalName(m_worksheet, "dimension");
    // The element is optional in the format, so a template without it does not get one.
    if (!dimension) return;
    // The minimums start at the upper limits and the maximums at 0, so the first cell included
    // sets all four; maxRow still 0 afterwards means there were no cells.
    int minRow = kMaxSheetRows, maxRow = 0, minCol = kMaxSheetColumns, maxCol = 0;
    auto include = [&](int r, int c) {
      minRow = std::min(minRow, r);
      maxRow = std::max(maxRow, r);
      minCol = std::min(minCol, c);
      maxCol = std::max(maxCol, c);
    };
    for (const auto& [number, row] : m_templateRows)
      for (pugi::xml_node cell : row.children())
        if (IsElement(cell, "c")) include(number, ColumnOf(cell));
    for (std::size_t r = 0; r < m_rows.RowCount(); ++r)
      if (const std::size_t width = m_rows.Width(r); width != 0) {
        // The two ends of a row are enough to widen the range. Template cells B1 to F1 with three
        // table rows of width 5 give A1:F3.
        include(static_cast<int>(r) + 1, 1);
        include(static_cast<int>(r) + 1, static_cast<int>(width));
      }
    std::string ref = maxRow == 0 ? "A1" : CellReference(minRow, minCol) + ":" + CellReference(maxRow, maxCol);
    if (!dimension.attribute("ref")) dimension.append_attribute("ref");
    dimension.attribute("ref") = ref.c_str();
  }

  pugi::xml_node m_worksheet;
  std::string m_prefix;
  const SheetRowSource& m_rows;
  pugi::xml_node m_sheetData;
  pugi::xml_document m_kept;  // the template's rows, moved out of the sheet
  // Sheet row number and row, strictly rising. The handles point into the sheet at first and into
  // m_kept once Prepare is done.
  std::vector<std::pair<int, pugi::xml_node>> m_templateRows;
  std::string m_head, m_tail;
  // 0 before the head, 1 while rows are written, 2 once the tail is out.
  int m_step = 0;
  std::size_t m_dataRow = 0, m_templateRow = 0;
};

// Handled through unique_ptr, so passing a part on moves only the pointer and node handles into
// doc stay valid.
struct ParsedPart {
  std::string data;
  pugi::xml_document doc;
};

WorkbookStatus LoadPart(ZipReader& zip, const std::string& part, const std::string& name,
                        std::unique_ptr<ParsedPart>& parsed) {
  parsed = std::make_unique<ParsedPart>();
  return ReadXmlPart(zip, part, name, parsed->data, parsed->doc);
}

// Excel rebuilds the calculation chain when it is missing; a stale one (a
// formula cell we overwrote) would make it report the file as damaged.
void DropCalcChain(const XlsxPackage& package, std::map<std::string, std::unique_ptr<ParsedPart>>& changed,
                   ZipReader& zip, const std::string& name) {
  // The relationship, the content type entry and the part itself have to go together; the part is
  // skipped in the caller's copy loop.
  std::unique_ptr<ParsedPart> rels;
  if (LoadPart(zip, package.workbookRelsPath, name, rels).ok()) {
    pugi::xml_node root = ChildByLocalName(rels->doc, "Relationships");
    for (pugi::xml_node rel = root.first_child(); rel;) {
      // Fetched first, because remove_child destroys the node and its link to the next one.
      pugi::xml_node next = rel.next_sibling();
      std::string type = rel.attribute("Type").value();
      // Only the end of the type is compared ("/calcChain" has 10 characters), since the address
      // before it differs between the transitional and strict forms of the format.
      if (type.size() >= 10 && type.compare(type.size() - 10, 10, "/calcChain") == 0) root.remove_child(rel);
      rel = next;
    }
    changed[package.workbookRelsPath] = std::move(rels);
  }
  std::unique_ptr<ParsedPart> types;
  if (LoadPart(zip, "[Content_Types].xml", name, types).ok()) {
    pugi::xml_node root = ChildByLocalName(types->doc, "Types");
    for (pugi::xml_node entry = root.first_child(); entry;) {
      pugi::xml_node next = entry.next_sibling();
      // Part names start with a slash here but not in the zip: "xl/calcChain.xml" is listed as
      // "/xl/calcChain.xml". Default entries have no PartName and so never match.
      if ("/" + package.calcChainPath == entry.attribute("PartName").value()) root.remove_child(entry);
      entry = next;
    }
    changed["[Content_Types].xml"] = std::move(types);
  }
}

}  // namespace

WorkbookStatus WriteXlsxFromTemplate(const std::string& templatePath, const std::string& templateName,
                                     const SheetRows& rows, const std::string& outPath,
                                     const std::string& outName) {
  // The temporary source lives until the end of this full expression, so it outlasts the whole
  // write that reads through it.
  return WriteXlsxFromTemplate(templatePath, templateName, SheetRowsSource(rows), outPath, outName);
}

WorkbookStatus WriteXlsxFromTemplate(const std::string& templatePath, const std::string& templateName,
                                     const SheetRowSource& rows, const std::string& outPath,
                                     const std::string& outName) {
  ZipReader zip;
  WorkbookStatus status = zip.Open(templatePath, templateName);
  if (!status.ok()) return status;
  XlsxPackage package;
  status = LoadXlsxPackage(zip, templateName, package);
  if (!status.ok()) return status;
  // With activeTab 0 the data goes to index 1, the second sheet. The index must exist, be a
  // worksheet and have its part in the package.
  std::size_t dataIndex = static_cast<std::size_t>(package.activeTab) + 1;
  if (dataIndex >= package.sheets.size() || !package.sheets[dataIndex].worksheet ||
      !zip.Has(package.sheets[dataIndex].path))
    return WorkbookFailure(WorkbookError::kNoDataSheet,
                           "模板“" + templateName + "”的活动工作表之后没有数据工作表，未写入任何文件。");

  std::map<std::string, std::unique_ptr<ParsedPart>> changed;
  std::unique_ptr<ParsedPart> dataPart;
  std::unique_ptr<DataSheetWriter> dataSheet;
  for (std::size_t i = 0; i < package.sheets.size(); ++i) {
    const SheetEntry& sheet = package.sheets[i];
    if (!sheet.worksheet || !zip.Has(sheet.path)) continue;
    std::unique_ptr<ParsedPart> part;
    status = LoadPart(zip, sheet.path, templateName, part);
    if (!status.ok()) return status;
    pugi::xml_node worksheet = ChildByLocalName(part->doc, "worksheet");
    if (i == dataIndex) {
      dataSheet = std::make_unique<DataSheetWriter>(worksheet, rows);
      if (!dataSheet->Prepare())
        return WorkbookFailure(WorkbookError::kMalformed,
                               "模板“" + templateName + "”的数据工作表已损坏（行或单元格引用无效）。");
      // dataSheet holds handles into this document, so the document is kept alive beside it. The
      // part stays out of `changed`, as its text comes from the producer.
      dataPart = std::move(part);
      continue;
    }
    // Excel treats several selected tabs as a group and applies edits to all of them, so the other
    // worksheets give up the mark. A sheet that had none is not put in `changed` and is copied
    // without being serialized again.
    bool selected = false;
    for (pugi::xml_node view : ChildByLocalName(worksheet, "sheetViews").children())
      if (view.attribute("tabSelected")) selected = view.remove_attribute("tabSelected") || selected;
    if (selected) changed[sheet.path] = std::move(part);
  }

  std::unique_ptr<ParsedPart> workbookPart;
  status = LoadPart(zip, package.workbookPath, templateName, workbookPart);
  if (!status.ok()) return status;
  pugi::xml_node workbook = ChildByLocalName(workbookPart->doc, "workbook");
  std::string prefix = PrefixOf(workbook);
  pugi::xml_node bookViews = ChildByLocalName(workbook, "bookViews");
  if (!bookViews) {
    pugi::xml_node sheets = ChildByLocalName(workbook, "sheets");
    // The format wants bookViews before sheets.
    bookViews = workbook.insert_child_before((prefix + "bookViews").c_str(), sheets);
  }
  pugi::xml_node view = ChildByLocalName(bookViews, "workbookView");
  if (!view) view = bookViews.append_child((prefix + "workbookView").c_str());
  if (!view.attribute("activeTab")) view.append_attribute("activeTab");
  view.attribute("activeTab") = static_cast<unsigned>(dataIndex);
  // firstSheet is the leftmost tab shown; past the data sheet it would leave the active tab
  // scrolled out of view. With firstSheet 4 and dataIndex 2 it becomes 2; a missing attribute
  // counts as 0 and stays missing.
  if (view.attribute("firstSheet").as_uint(0) > dataIndex) view.attribute("firstSheet") = static_cast<unsigned>(dataIndex);
  // The active sheet cannot be hidden.
  std::size_t sheetIndex = 0;
  for (pugi::xml_node sheet : ChildByLocalName(workbook, "sheets").children()) {
    // Only elements are counted, so that whitespace or comments between the entries do not shift
    // the index against package.sheets.
    if (sheet.type() != pugi::node_element) continue;
    if (sheetIndex++ == dataIndex) sheet.remove_attribute("state");
  }
  changed[package.workbookPath] = std::move(workbookPart);
  if (!package.calcChainPath.empty()) DropCalcChain(package, changed, zip, templateName);

  // Every part but the data sheet and the changed ones is copied as it is.
  std::string error;
  auto fail = [&](const std::string& why) {
    return WorkbookFailure(WorkbookError::kWriteFailed, "无法保存“" + outName + "”：" + why + "。");
  };
  ZipWriter writer;
  // The first touch of outPath: a template refused by one of the checks above leaves whatever is
  // there alone.
  if (!writer.Create(outPath, error)) return fail(error);
  const std::string& dataSheetPath = package.sheets[dataIndex].path;
  for (const std::string& name : zip.Names()) {
    // Directory entries end in a slash and hold no data, so they are left out along with the
    // calculation chain.
    if (name == package.calcChainPath || name.empty() || name.back() == '/') continue;
    if (name == dataSheetPath) {
      if (!writer.AddProduced(name, *dataSheet, error)) return fail(error);
      continue;
    }
    std::string data;
    auto found = changed.find(name);
    if (found != changed.end()) {
      // Edited parts become text one at a time, just before they are added, under the name and at
      // the place they had in the template.
      data = Serialize(found->second->doc);
    } else {
      status = zip.Read(name, data);
      if (!status.ok()) return status;
    }
    if (!writer.Add(name, std::move(data), error)) return fail(error);
  }
  // A failure to close fails the save too, so success is reported only after the archive has been
  // finished.
  if (!writer.Close(error)) return fail(error + "（文件可能被其他程序占用）");
  return {};
}

}  // namespace tabrix
