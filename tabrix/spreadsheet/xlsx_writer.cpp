#include "tabrix/spreadsheet/xlsx_writer.h"

#include <pugixml.hpp>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>

#include "common/workbook/xlsx_package.h"
#include "common/workbook/zip_archive.h"
#include "tabrix/spreadsheet/file_util.h"
#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

using namespace workbook;

struct StringWriter : pugi::xml_writer {
  std::string data;
  void write(const void* bytes, size_t size) override { data.append(static_cast<const char*>(bytes), size); }
};

std::string Serialize(const pugi::xml_document& doc) {
  StringWriter writer;
  doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return writer.data;
}

// Characters XML cannot carry (and CR, which XML would fold) are written as
// _xHHHH_, and a literal "_x" that would read as such an escape is protected.
std::string EncodeCellText(const std::u16string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    bool control = (c < 0x20 && c != u'\t' && c != u'\n') || c == 0xFFFE || c == 0xFFFF;
    bool lookalike = c == u'_' && i + 1 < text.size() && text[i + 1] == u'x';
    if (control || lookalike) {
      static const char kHex[] = "0123456789ABCDEF";
      out += u"_x";
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(static_cast<char16_t>(kHex[(c >> shift) & 0xF]));
      out += u"_";
    } else {
      out.push_back(c);
    }
  }
  return ToUtf8(out);
}

void RemoveChildrenByLocalName(pugi::xml_node node, const char* localName) {
  for (pugi::xml_node child = ChildByLocalName(node, localName); child; child = ChildByLocalName(node, localName))
    node.remove_child(child);
}

// The prefix the document uses for the spreadsheet namespace ("" or "x:"),
// so inserted elements match their neighbours.
std::string PrefixOf(const pugi::xml_node& node) {
  const char* name = node.name();
  const char* colon = std::strchr(name, ':');
  return colon == nullptr ? std::string() : std::string(name, colon + 1);
}

void SetCellText(pugi::xml_node cell, const std::u16string& text, const std::string& prefix) {
  RemoveChildrenByLocalName(cell, "f");
  RemoveChildrenByLocalName(cell, "v");
  RemoveChildrenByLocalName(cell, "is");
  cell.remove_attribute("t");
  if (text.empty()) return;
  cell.append_attribute("t") = "inlineStr";
  pugi::xml_node t = cell.append_child((prefix + "is").c_str()).append_child((prefix + "t").c_str());
  t.append_attribute("xml:space") = "preserve";
  t.text().set(EncodeCellText(text).c_str());
}

class DataSheetWriter {
 public:
  explicit DataSheetWriter(pugi::xml_node worksheet) : m_worksheet(worksheet), m_prefix(PrefixOf(worksheet)) {}

  // false when a reference in the sheet is unusable.
  bool Write(const SheetRows& rows) {
    m_sheetData = ChildByLocalName(m_worksheet, "sheetData");
    if (!m_sheetData) return false;
    if (!IndexRows()) return false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      int rowNumber = static_cast<int>(r) + 1;
      pugi::xml_node row = RowNode(rowNumber);
      row.remove_attribute("spans");  // a hint that may no longer hold
      for (std::size_t c = 0; c < rows[r].size(); ++c)
        SetCellText(CellNode(row, rowNumber, static_cast<int>(c) + 1), rows[r][c], m_prefix);
    }
    UpdateDimension();
    return true;
  }

  void Select() {
    pugi::xml_node views = ChildByLocalName(m_worksheet, "sheetViews");
    if (!views) {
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

 private:
  // Gives every row and cell an explicit reference so insertion can keep order.
  bool IndexRows() {
    int rowNumber = 0;
    for (pugi::xml_node row = m_sheetData.first_child(); row; row = row.next_sibling()) {
      if (row.type() != pugi::node_element || std::strcmp(LocalName(row), "row") != 0) continue;
      if (pugi::xml_attribute r = row.attribute("r")) {
        long n = std::strtol(r.value(), nullptr, 10);
        if (n <= rowNumber || n > kMaxSheetRows) return false;
        rowNumber = static_cast<int>(n);
      } else {
        if (++rowNumber > kMaxSheetRows) return false;
        row.append_attribute("r") = rowNumber;
      }
      m_rows[rowNumber] = row;
      int column = 0;
      for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
        if (cell.type() != pugi::node_element || std::strcmp(LocalName(cell), "c") != 0) continue;
        if (pugi::xml_attribute ref = cell.attribute("r")) {
          int cellRow = 0;
          if (!ParseCellReference(ref.value(), cellRow, column) || cellRow != rowNumber) return false;
        } else {
          if (++column > kMaxSheetColumns) return false;
          cell.append_attribute("r") = CellReference(rowNumber, column).c_str();
        }
      }
    }
    return true;
  }

  pugi::xml_node RowNode(int rowNumber) {
    auto found = m_rows.lower_bound(rowNumber);
    if (found != m_rows.end() && found->first == rowNumber) return found->second;
    pugi::xml_node row = found == m_rows.end()
                             ? m_sheetData.append_child((m_prefix + "row").c_str())
                             : m_sheetData.insert_child_before((m_prefix + "row").c_str(), found->second);
    row.append_attribute("r") = rowNumber;
    m_rows.emplace_hint(found, rowNumber, row);
    return row;
  }

  pugi::xml_node CellNode(pugi::xml_node row, int rowNumber, int column) {
    pugi::xml_node before;
    for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
      if (cell.type() != pugi::node_element || std::strcmp(LocalName(cell), "c") != 0) continue;
      int r = 0, c = 0;
      ParseCellReference(cell.attribute("r").value(), r, c);
      if (c == column) return cell;
      if (c > column) {
        before = cell;
        break;
      }
    }
    pugi::xml_node cell = before ? row.insert_child_before((m_prefix + "c").c_str(), before)
                                 : row.append_child((m_prefix + "c").c_str());
    cell.append_attribute("r") = CellReference(rowNumber, column).c_str();
    return cell;
  }

  void UpdateDimension() {
    pugi::xml_node dimension = ChildByLocalName(m_worksheet, "dimension");
    if (!dimension) return;
    int minRow = kMaxSheetRows, maxRow = 0, minCol = kMaxSheetColumns, maxCol = 0;
    for (const auto& [number, row] : m_rows) {
      for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
        if (cell.type() != pugi::node_element || std::strcmp(LocalName(cell), "c") != 0) continue;
        int r = 0, c = 0;
        if (!ParseCellReference(cell.attribute("r").value(), r, c)) continue;
        minRow = std::min(minRow, r);
        maxRow = std::max(maxRow, r);
        minCol = std::min(minCol, c);
        maxCol = std::max(maxCol, c);
      }
    }
    std::string ref = maxRow == 0 ? "A1"
                      : CellReference(minRow, minCol) + ":" + CellReference(maxRow, maxCol);
    if (!dimension.attribute("ref")) dimension.append_attribute("ref");
    dimension.attribute("ref") = ref.c_str();
  }

  pugi::xml_node m_worksheet;
  std::string m_prefix;
  pugi::xml_node m_sheetData;
  std::map<int, pugi::xml_node> m_rows;
};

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
  std::unique_ptr<ParsedPart> rels;
  if (LoadPart(zip, package.workbookRelsPath, name, rels).ok()) {
    pugi::xml_node root = ChildByLocalName(rels->doc, "Relationships");
    for (pugi::xml_node rel = root.first_child(); rel;) {
      pugi::xml_node next = rel.next_sibling();
      std::string type = rel.attribute("Type").value();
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
  ZipReader zip;
  WorkbookStatus status = zip.Open(templatePath, templateName);
  if (!status.ok()) return status;
  XlsxPackage package;
  status = LoadXlsxPackage(zip, templateName, package);
  if (!status.ok()) return status;
  std::size_t dataIndex = static_cast<std::size_t>(package.activeTab) + 1;
  if (dataIndex >= package.sheets.size() || !package.sheets[dataIndex].worksheet ||
      !zip.Has(package.sheets[dataIndex].path))
    return WorkbookFailure(WorkbookError::kNoDataSheet,
                           "模板“" + templateName + "”的活动工作表之后没有数据工作表，未写入任何文件。");

  std::map<std::string, std::unique_ptr<ParsedPart>> changed;
  for (std::size_t i = 0; i < package.sheets.size(); ++i) {
    const SheetEntry& sheet = package.sheets[i];
    if (!sheet.worksheet || !zip.Has(sheet.path)) continue;
    std::unique_ptr<ParsedPart> part;
    status = LoadPart(zip, sheet.path, templateName, part);
    if (!status.ok()) return status;
    pugi::xml_node worksheet = ChildByLocalName(part->doc, "worksheet");
    if (i == dataIndex) {
      DataSheetWriter writer(worksheet);
      if (!writer.Write(rows))
        return WorkbookFailure(WorkbookError::kMalformed,
                               "模板“" + templateName + "”的数据工作表已损坏（行或单元格引用无效）。");
      writer.Select();
      changed[sheet.path] = std::move(part);
      continue;
    }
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
    bookViews = workbook.insert_child_before((prefix + "bookViews").c_str(), sheets);
  }
  pugi::xml_node view = ChildByLocalName(bookViews, "workbookView");
  if (!view) view = bookViews.append_child((prefix + "workbookView").c_str());
  if (!view.attribute("activeTab")) view.append_attribute("activeTab");
  view.attribute("activeTab") = static_cast<unsigned>(dataIndex);
  if (view.attribute("firstSheet").as_uint(0) > dataIndex) view.attribute("firstSheet") = static_cast<unsigned>(dataIndex);
  // The active sheet cannot be hidden.
  std::size_t sheetIndex = 0;
  for (pugi::xml_node sheet : ChildByLocalName(workbook, "sheets").children()) {
    if (sheet.type() != pugi::node_element) continue;
    if (sheetIndex++ == dataIndex) sheet.remove_attribute("state");
  }
  changed[package.workbookPath] = std::move(workbookPart);
  if (!package.calcChainPath.empty()) DropCalcChain(package, changed, zip, templateName);

  std::string tempPath, error;
  if (!CreateFileBeside(outPath, tempPath, error))
    return WorkbookFailure(WorkbookError::kWriteFailed, "无法保存“" + outName + "”：" + error + "。");
  auto fail = [&](const std::string& why) {
    ::unlink(tempPath.c_str());
    return WorkbookFailure(WorkbookError::kWriteFailed, "无法保存“" + outName + "”：" + why + "。");
  };
  ZipWriter writer;
  if (!writer.Create(tempPath, error)) return fail(error);
  for (const std::string& name : zip.Names()) {
    if (name == package.calcChainPath || name.empty() || name.back() == '/') continue;
    std::string data;
    auto found = changed.find(name);
    if (found != changed.end()) {
      data = Serialize(found->second->doc);
    } else {
      status = zip.Read(name, data);
      if (!status.ok()) {
        ::unlink(tempPath.c_str());
        return status;
      }
    }
    if (!writer.Add(name, std::move(data), error)) return fail(error);
  }
  if (!writer.Close(error)) return fail(error);
  if (!CommitFile(tempPath, outPath, error))
    return WorkbookFailure(WorkbookError::kWriteFailed,
                           "无法保存“" + outName + "”：" + error + "（文件可能被其他程序占用）。");
  return {};
}

}  // namespace tabrix
