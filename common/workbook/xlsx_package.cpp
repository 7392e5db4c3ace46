/*
 * Finds the parts of an .xlsx package by following its relationships, with the usual workbook name
 * as a fallback. LoadXlsxPackage goes from the root relationships to the workbook part, then loads
 * that part's own relationships, and last reads the workbook XML, whose sheets name their parts
 * only by relationship id. Targets are resolved to part names while relationships are loaded, so
 * later steps copy finished names. The element lookup answers a missing element with a null node,
 * which lets calls be chained without checks.
 */
#include "common/workbook/xlsx_package.h"

#include <cstring>

namespace workbook {
namespace {

std::string Folder(const std::string& partPath) {
  std::size_t slash = partPath.rfind('/');
  return slash == std::string::npos ? std::string() : partPath.substr(0, slash + 1);
}

// Relationship targets are relative to the source part's folder unless they
// start with '/'; ".." segments are resolved, and a target climbing above the
// package root is refused.
bool ResolveTarget(const std::string& sourcePart, const std::string& target, std::string& out) {
  std::string joined = !target.empty() && target[0] == '/' ? target.substr(1) : Folder(sourcePart) + target;
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    std::string segment = joined.substr(start, end - start);
    // With source xl/workbook.xml and target ../docs/./a.xml, the segments xl, .., docs, . and
    // a.xml leave docs/a.xml.
    if (segment == "..") {
      if (segments.empty()) return false;
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  out.clear();
  for (const std::string& s : segments) out += (out.empty() ? "" : "/") + s;
  return !out.empty();
}

// xl/workbook.xml gives xl/_rels/workbook.xml.rels; the empty path stands for the package itself
// and gives _rels/.rels.
std::string RelsPathFor(const std::string& partPath) {
  std::size_t slash = partPath.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : partPath.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? partPath : partPath.substr(slash + 1);
  return folder + "_rels/" + file + ".rels";
}

bool EndsWith(const std::string& text, const char* suffix) {
  std::size_t n = std::strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

struct Relationship {
  std::string id;
  std::string type;
  std::string target;  // resolved part name
  bool external = false;
};

WorkbookStatus LoadRelationships(ZipReader& zip, const std::string& sourcePart,
                                 const std::string& displayName, std::vector<Relationship>& rels) {
  std::string relsPath = RelsPathFor(sourcePart);
  std::string data;
  // Declared after data, so it is destroyed first: the parsed strings point into data.
  pugi::xml_document doc;
  WorkbookStatus status = ReadXmlPart(zip, relsPath, displayName, data, doc, kMaxPackagePartBytes);
  if (!status.ok()) return status;
  for (pugi::xml_node node : ChildByLocalName(doc, "Relationships").children()) {
    if (std::strcmp(LocalName(node), "Relationship") != 0) continue;
    Relationship rel;
    rel.id = node.attribute("Id").value();
    rel.type = node.attribute("Type").value();
    rel.external = std::strcmp(node.attribute("TargetMode").value(), "External") == 0;
    // A target that does not resolve drops its relationship without failing the load. An external
    // one is kept with an empty target, so users of the list must check external first.
    if (!rel.external && !ResolveTarget(sourcePart, node.attribute("Target").value(), rel.target))
      continue;
    rels.push_back(rel);
  }
  return {};
}

}  // namespace

const char* LocalName(const pugi::xml_node& node) {
  const char* name = node.name();
  const char* colon = std::strchr(name, ':');
  return colon == nullptr ? name : colon + 1;
}

pugi::xml_node ChildByLocalName(const pugi::xml_node& parent, const char* localName) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && std::strcmp(LocalName(child), localName) == 0) return child;
  return {};
}

const char* AttributeByLocalName(const pugi::xml_node& node, const char* localName) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    const char* name = a.name();
    const char* colon = std::strchr(name, ':');
    if (std::strcmp(colon == nullptr ? name : colon + 1, localName) == 0) return a.value();
  }
  return "";
}

// The parse rewrites data itself and leaves doc pointing into it, so data must not be changed or
// read as the original text afterwards.
WorkbookStatus ParseXmlPart(std::string& data, pugi::xml_document& doc, const std::string& part,
                            const std::string& displayName) {
  // Whitespace-only text must survive: a cell may hold just spaces.
  pugi::xml_parse_result result =
      doc.load_buffer_inplace(data.data(), data.size(), pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration);
  if (!result)
    return WorkbookFailure(WorkbookError::kMalformed,
                           "工作簿“" + displayName + "”的部件 " + part + " 不是有效的XML（位置 " +
                               std::to_string(result.offset) + "：" + result.description() + "）。");
  return {};
}

WorkbookStatus ReadXmlPart(ZipReader& zip, const std::string& part, const std::string& displayName,
                           std::string& data, pugi::xml_document& doc, std::uint64_t limit) {
  WorkbookStatus status = zip.Read(part, data, limit);
  if (!status.ok()) return status;
  return ParseXmlPart(data, doc, part, displayName);
}

// row and column are written only on success, so a failed call leaves the caller's values alone.
// Both $ signs are optional, and lower-case letters count as upper-case ones.
bool ParseCellReference(const char* text, int& row, int& column) {
  const char* p = text;
  if (*p == '$') ++p;
  long col = 0;
  int letters = 0;
  for (; (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'); ++p) {
    // Three letters reach past XFD and seven digits past 1048576, so longer input is refused
    // before the sums can overflow.
    if (++letters > 3) return false;
    // Letters are digits 1 to 26 in base 26, not 0 to 25: AB is 1 * 26 + 2 = 28, and XFD is 16384.
    col = col * 26 + ((*p | 0x20) - 'a' + 1);
  }
  if (letters == 0) return false;
  if (*p == '$') ++p;
  long r = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (++digits > 7) return false;
    r = r * 10 + (*p - '0');
  }
  if (digits == 0 || *p != '\0') return false;
  if (r < 1 || r > kMaxSheetRows || col < 1 || col > kMaxSheetColumns) return false;
  row = static_cast<int>(r);
  column = static_cast<int>(col);
  return true;
}

std::string CellReference(int row, int column) {
  std::string letters;
  // There is no zero letter, so 1 is taken off before each division: 28 gives B from 27 % 26 = 1,
  // then 27 / 26 = 1 gives A, making AB.
  for (int c = column; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row);
}

WorkbookStatus LoadXlsxPackage(ZipReader& zip, const std::string& displayName, XlsxPackage& package) {
  package = XlsxPackage();
  const std::string notWorkbook = "“" + displayName + "”不是Excel工作簿（找不到工作簿部件）。";
  std::vector<Relationship> rootRels;
  if (zip.Has("_rels/.rels")) {
    WorkbookStatus status = LoadRelationships(zip, "", displayName, rootRels);
    if (!status.ok()) return status;
  }
  // Types are matched by their ending because the transitional and strict forms of the format put
  // different URI prefixes before it. If several fit, the last one wins.
  for (const Relationship& rel : rootRels)
    if (!rel.external && EndsWith(rel.type, "/officeDocument")) package.workbookPath = rel.target;
  if (package.workbookPath.empty() && zip.Has("xl/workbook.xml")) package.workbookPath = "xl/workbook.xml";
  if (package.workbookPath.empty() || !zip.Has(package.workbookPath))
    return WorkbookFailure(WorkbookError::kNotWorkbook, notWorkbook);

  package.workbookRelsPath = RelsPathFor(package.workbookPath);
  std::vector<Relationship> rels;
  WorkbookStatus status = LoadRelationships(zip, package.workbookPath, displayName, rels);
  if (!status.ok()) return status;
  for (const Relationship& rel : rels) {
    if (rel.external) continue;
    if (EndsWith(rel.type, "/sharedStrings")) package.sharedStringsPath = rel.target;
    if (EndsWith(rel.type, "/styles")) package.stylesPath = rel.target;
    if (EndsWith(rel.type, "/calcChain")) package.calcChainPath = rel.target;
  }

  std::string data;
  pugi::xml_document doc;
  status = ReadXmlPart(zip, package.workbookPath, displayName, data, doc, kMaxPackagePartBytes);
  if (!status.ok()) return status;
  pugi::xml_node workbook = ChildByLocalName(doc, "workbook");
  for (pugi::xml_node node : ChildByLocalName(workbook, "sheets").children()) {
    if (node.type() != pugi::node_element || std::strcmp(LocalName(node), "sheet") != 0) continue;
    SheetEntry sheet;
    sheet.name = node.attribute("name").value();
    // This is the relationship id, commonly r:id; the separate sheetId attribute has another local
    // name and does not match.
    std::string id = AttributeByLocalName(node, "id");
    // A sheet with no usable relationship is still listed, with an empty path: activeTab counts
    // positions in the full tab order, so leaving one out would shift the index.
    for (const Relationship& rel : rels) {
      if (rel.id != id || rel.external) continue;
      sheet.path = rel.target;
      sheet.worksheet = EndsWith(rel.type, "/worksheet");
    }
    package.sheets.push_back(sheet);
  }
  if (package.sheets.empty())
    return WorkbookFailure(WorkbookError::kMalformed, "工作簿“" + displayName + "”没有任何工作表。");
  pugi::xml_node view = ChildByLocalName(ChildByLocalName(workbook, "bookViews"), "workbookView");
  // activeTab counts from 0. A missing view, a missing attribute or a value that is no number
  // gives 0, and an index outside the list falls back to the first sheet.
  long active = view ? std::strtol(view.attribute("activeTab").as_string("0"), nullptr, 10) : 0;
  package.activeTab = active >= 0 && active < static_cast<long>(package.sheets.size()) ? static_cast<int>(active) : 0;
  return {};
}

}  // namespace workbook
