// The structure of an .xlsx package as far as the device table needs it: where
// the workbook part is, its sheets in tab order, which one is active, and the
// shared-string, style and calculation-chain parts. Also the small XML helpers
// both the reader and the writer use (element names are compared without their
// namespace prefix, as producers differ in the prefixes they write).
#pragma once

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "common/workbook/workbook_status.h"
#include "common/workbook/zip_archive.h"

namespace workbook {

// Excel's own limits: rows 1..1048576, columns A..XFD.
inline constexpr int kMaxSheetRows = 1048576;
inline constexpr int kMaxSheetColumns = 16384;

struct SheetEntry {
  std::string name;
  std::string path;  // part name inside the zip, empty when unresolved
  bool worksheet = false;  // false for chart and dialog sheets
};

struct XlsxPackage {
  std::string workbookPath;
  std::string workbookRelsPath;
  std::vector<SheetEntry> sheets;  // tab order
  int activeTab = 0;  // valid index into sheets
  std::string sharedStringsPath;  // empty when the workbook has none
  std::string stylesPath;
  std::string calcChainPath;
};

WorkbookStatus LoadXlsxPackage(ZipReader& zip, const std::string& displayName, XlsxPackage& package);

// Parses data in place (data must outlive doc). part and displayName name the failure.
WorkbookStatus ParseXmlPart(std::string& data, pugi::xml_document& doc, const std::string& part,
                            const std::string& displayName);
// Reads part from the zip into data and parses it as ParseXmlPart does.
WorkbookStatus ReadXmlPart(ZipReader& zip, const std::string& part, const std::string& displayName,
                           std::string& data, pugi::xml_document& doc, std::uint64_t limit = kMaxPartBytes);

// Name without a namespace prefix.
const char* LocalName(const pugi::xml_node& node);
pugi::xml_node ChildByLocalName(const pugi::xml_node& parent, const char* localName);
const char* AttributeByLocalName(const pugi::xml_node& node, const char* localName);

// Parses an A1-style reference ("B12", "$C$3"); false for anything outside the sheet.
bool ParseCellReference(const char* text, int& row, int& column);
std::string CellReference(int row, int column);

}  // namespace workbook
