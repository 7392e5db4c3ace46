// An index of the loaded document: where every opening and closing tag of the
// element names the engine looks up stands, built in one pass over the text.
// Every FindElement of a run is answered from it, as a span of positions
// into the text (no copies), with the same result the plain tag search of
// document.h gives on the same text or on a copy of a content.
//
// Why this is exact: every name looked up here is upper-case ASCII with no
// "<" or ">", so an occurrence of "<NAME>" is a "<" whose next "<" or ">"
// is the ">" right after NAME; the tokeniser looks at every "<" of the text
// (up to its first zero unit, where the plain search stops too). Container
// contents end at the "<" of their closing tag, so no tag of a content can
// run past its end.
//
// The index refers to the text it was built from, which must outlive it and
// stay unchanged. Look-ups keep a cursor per name so that a run reading
// elements in document order pays O(1) each; the index therefore belongs to
// one thread at a time (the engine's, under its lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "tabrix/engine/bulk_arena.h"

namespace tabrix {

// The element names the engine looks up, document-level, root-level and
// children alike.
enum class ElementName : uint8_t {
  kTabrix, kAreaName, kLevelName, kSuffixName, kSpecName, kSpecSuffix, kNameChain,
  kNetItem, kIpReserved, kManual, kClient, kManage, kCommand,
  kNetStart, kNetEnd, kNetGw, kIpid, kAddr, kTermCode, kIpAddr, kName,
  kAb, kAe, kBb, kBe, kFb, kFe, kRb, kRe, kAreaHost, kBuildHost, kFloorHost, kId,
  kRoom, kFloor, kBuild, kArea,
  kCount
};

// An element found in the text: its content runs from contentBegin to
// contentEnd, and `after` is just past its closing tag. Positions are
// character offsets into the indexed text.
struct ElementSpan {
  size_t contentBegin = 0;
  size_t contentEnd = 0;
  size_t after = 0;
};

class DocumentIndex {
 public:
  // Indexes `text` up to its first zero unit (or its end).
  explicit DocumentIndex(std::u16string_view text);
  DocumentIndex(const DocumentIndex&) = delete;
  DocumentIndex& operator=(const DocumentIndex&) = delete;

  // The searchable text: up to the first zero unit.
  std::u16string_view Text() const { return m_text; }
  // The whole searchable text as one span, for document-level look-ups.
  ElementSpan Whole() const { return {0, m_text.size(), m_text.size()}; }
  std::u16string_view Content(const ElementSpan& element) const {
    return m_text.substr(element.contentBegin, element.contentEnd - element.contentBegin);
  }

  // FindElement over the text from `from` to `to`: the first opening tag of
  // `name` at or after `from`, closed by the first closing tag after it,
  // both wholly before `to`. False when there is none.
  bool Find(ElementName name, size_t from, size_t to, ElementSpan* element) const;
  // Find inside a container's content.
  bool FindIn(const ElementSpan& container, ElementName name, ElementSpan* element) const {
    return Find(name, container.contentBegin, container.contentEnd, element);
  }
  bool Contains(const ElementSpan& container, ElementName name) const {
    ElementSpan ignored;
    return FindIn(container, name, &ignored);
  }
  // The content of a child, cut to `limit` characters.
  bool ChildValue(const ElementSpan& container, ElementName name, size_t limit,
                  std::u16string_view* value) const;

  // The element name of a tag name (the text between "<" and ">"), or
  // ElementName::kCount when the engine never looks it up.
  static ElementName NameOf(std::u16string_view tag);

 private:
  struct Positions {
    BulkVector<uint32_t> at;    // positions of the "<", ascending
    mutable size_t cursor = 0;  // where the last look-up ended
  };
  // First entry of `list` at or after `position`, or list.at.size().
  static size_t FirstAtOrAfter(const Positions& list, size_t position);

  std::u16string_view m_text;
  // The position lists of a large text, which grow to megabytes; nullptr
  // for a small one, whose lists come from the heap.
  std::unique_ptr<BulkArena> m_arena;
  Positions m_opening[static_cast<size_t>(ElementName::kCount)];
  Positions m_closing[static_cast<size_t>(ElementName::kCount)];
};

// NextChildElement over the text from `from` to `to` (a container's
// content): the next child of any name, as a view of its tag name and its
// content, and the position just past its closing tag. False when there is
// no further child.
bool NextChildIn(std::u16string_view text, size_t from, size_t to, std::u16string_view* name,
                 std::u16string_view* content, size_t* after);

}  // namespace tabrix
