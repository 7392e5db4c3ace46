// Reads a large workbook part (a sheet's rows, the shared string items) as
// batches of whole items parsed by pugixml, each batch a fragment parsed in
// place in one reused buffer: a batch at a time is in memory, never the part.
//
// Our own code only frames the batches: it finds the container element
// (`sheetData`, `sst`) and cuts the inflated text after the last complete end
// tag of an item (`</row>`, with the container's namespace prefix). Anything
// the cut cannot handle safely makes the read give up (`kGiveUp`) so the
// caller reads the part with the streaming reader (xml_stream.h) instead:
// a comment, CDATA section, processing instruction or DOCTYPE before the
// container, a CDATA section among the items (pugixml reports it as a node),
// a batch pugixml rejects (a cut inside a comment, CDATA or attribute leaves
// it unterminated, so every accepted cut is a real end tag), an item longer
// than the buffer's limit, an encoding other than UTF-8, or a document
// around the container that is not well-formed.
//
// Every well-formed part reads as the streaming reader reads it. pugixml is a
// non-validating parser, so some XML that expat refuses is read here instead
// (an undefined entity reference is kept as text): a broken workbook may read
// where it failed before. Texts that are not UTF-8 are refused by the reader
// of the cells, so such a part goes to the streaming reader and fails there.
//
// One thread; the nodes handed to the callback live until it returns.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "common/workbook/workbook_status.h"
#include "common/workbook/zip_archive.h"

namespace workbook {

struct XmlBatchFraming {
  std::string_view container;  // local name, e.g. "sheetData"
  int containerDepth = 1;      // the root element is 1
  std::string_view item;       // local name of the container's items, e.g. "row"
  // Inflated bytes of a batch (a longer item is a batch of its own). Small
  // on purpose: the tree of a batch (up to about 7 times its text for
  // sheets of short cells) stays in the cache, and below the 128 KiB at
  // which glibc hands freed memory back to the system, only to fault it in
  // again for the next batch. Measured: 8 KiB twice as fast as 1 MiB, and
  // 16 KiB already over that edge for a sheet of shared strings. Tests make
  // it tiny so that every boundary is met.
  std::size_t batchBytes = 8 << 10;
};

enum class XmlBatchResult { kRead, kGiveUp };

// Hands the root of each batch's fragment to onBatch (its element children
// are the items, in document order; other nodes may sit between them).
// onBatch gives false to give up. status carries a zip failure or running
// out of memory (result kGiveUp then).
XmlBatchResult ReadXmlBatches(ZipReader& zip, const std::string& part, const std::string& displayName,
                              const XmlBatchFraming& framing, const std::function<bool(pugi::xml_node)>& onBatch,
                              WorkbookStatus& status);

// The name after any namespace prefix.
inline std::string_view LocalName(const char* name) {
  std::string_view n(name);
  std::size_t colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Whether the name is localName after any prefix; one pass over a name of a
// few letters (called for every node of a sheet).
inline bool HasLocalName(const char* name, std::string_view localName) {
  const char* local = name;
  const char* end = name;
  for (; *end != '\0'; ++end)
    if (*end == ':') local = end + 1;
  return std::string_view(local, static_cast<std::size_t>(end - local)) == localName;
}

// The value of the first attribute with this local name (prefixes ignored, as
// the streaming reader does), or nullptr.
inline const char* FindAttribute(pugi::xml_node node, std::string_view localName) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
    if (HasLocalName(a.name(), localName)) return a.value();
  return nullptr;
}

}  // namespace workbook
