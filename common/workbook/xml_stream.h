// A streaming XML reader over one workbook part (expat): the styles, and the
// sheets and shared strings wherever they cannot be read in batches
// (xml_batches.h); for tests, the reference the batches are compared with.
// Handlers see element names without their namespace prefix (producers
// differ in the prefixes they write) and the element's depth (the root is
// 1). Nothing of the document is kept beyond what the handler keeps.
#pragma once

#include <string>
#include <string_view>

#include "common/workbook/workbook_status.h"
#include "common/workbook/zip_archive.h"

namespace workbook {

class XmlStreamHandler {
 public:
  virtual ~XmlStreamHandler() = default;
  // attributes: name, value, name, value, ..., nullptr (as expat gives them).
  virtual void StartElement(std::string_view localName, int depth, const char** attributes) = 0;
  virtual void EndElement(std::string_view localName, int depth) = 0;
  virtual void Text(std::string_view text) = 0;
  // A handler that finds the data bad sets its failure here; parsing stops.
  WorkbookStatus failure;
};

// Value of the attribute with this local name, or nullptr.
const char* FindAttribute(const char** attributes, std::string_view localName);

// Parses the part as it inflates. Broken XML, a handler's failure and running
// out of memory end it with a failure naming part and displayName.
WorkbookStatus StreamXmlPart(ZipReader& zip, const std::string& part, const std::string& displayName,
                             XmlStreamHandler& handler);

}  // namespace workbook
