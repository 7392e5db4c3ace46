/*
 * Records the position of each known opening and closing tag in one pass, then answers element
 * look-ups from those lists instead of scanning the text again. The constructor walks from "<" to
 * "<", has NameOf classify each short tag, and appends its offset to the list of that name. Find
 * pairs an opening with a closing position through FirstAtOrAfter, whose cursors change even in
 * const look-ups. NextChildIn stands apart: it accepts arbitrary names, so it searches the text
 * directly.
 */
#include "tabrix/engine/document_index.h"

#include <algorithm>
#include <limits>
#include <new>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TABRIX_INDEX_SSE2 1
#endif

namespace tabrix {
namespace {

struct NameEntry {
  std::u16string_view text;
  ElementName name;
};

// Each ElementName before kCount needs an entry here; without one its tags would not be indexed
// and Find would never report it.
constexpr NameEntry kNames[] = {
    {u"TABRIX", ElementName::kTabrix},         {u"AREANAME", ElementName::kAreaName},
    {u"LEVELNAME", ElementName::kLevelName},   {u"SUFFIXNAME", ElementName::kSuffixName},
    {u"SPECNAME", ElementName::kSpecName},     {u"SPECSUFFIX", ElementName::kSpecSuffix},
    {u"NAMECHAIN", ElementName::kNameChain},   {u"NETITEM", ElementName::kNetItem},
    {u"IPRESERVED", ElementName::kIpReserved}, {u"MANUAL", ElementName::kManual},
    {u"CLIENT", ElementName::kClient},         {u"MANAGE", ElementName::kManage},
    {u"COMMAND", ElementName::kCommand},       {u"NETSTART", ElementName::kNetStart},
    {u"NETEND", ElementName::kNetEnd},         {u"NETGW", ElementName::kNetGw},
    {u"IPID", ElementName::kIpid},             {u"ADDR", ElementName::kAddr},
    {u"TERMCODE", ElementName::kTermCode},     {u"IPADDR", ElementName::kIpAddr},
    {u"NAME", ElementName::kName},             {u"AB", ElementName::kAb},
    {u"AE", ElementName::kAe},                 {u"BB", ElementName::kBb},
    {u"BE", ElementName::kBe},                 {u"FB", ElementName::kFb},
    {u"FE", ElementName::kFe},                 {u"RB", ElementName::kRb},
    {u"RE", ElementName::kRe},                 {u"AREAHOST", ElementName::kAreaHost},
    {u"BUILDHOST", ElementName::kBuildHost},   {u"FLOORHOST", ElementName::kFloorHost},
    {u"ID", ElementName::kId},                 {u"ROOM", ElementName::kRoom},
    {u"FLOOR", ElementName::kFloor},           {u"BUILD", ElementName::kBuild},
    {u"AREA", ElementName::kArea},
};

// Must be at least the length of the longest entry in kNames: it sizes byLength, which the
// constructor of NameTable indexes by length, and bounds the tag scan of the index.
constexpr size_t kLongestName = 10;
// From this many characters on (about 10,000 devices) the position lists
// come from an arena of their own: a list doubling its way up frees the
// sizes the next list will ask for, and the blocks get huge pages.
constexpr size_t kLargeText = size_t{1} << 20;
constexpr size_t kNameCount = static_cast<size_t>(ElementName::kCount);

// The names by length, and the length of every name.
struct NameTable {
  NameTable() {
    for (const NameEntry& entry : kNames) {
      byLength[entry.text.size()].push_back(entry);
      length[static_cast<size_t>(entry.name)] = entry.text.size();
    }
  }
  std::vector<NameEntry> byLength[kLongestName + 1];
  size_t length[kNameCount] = {};
};

const NameTable& Names() {
  static const NameTable table;
  return table;
}

size_t NameLength(ElementName name) { return Names().length[static_cast<size_t>(name)]; }

// The first "<" at or after `from`, or `end`.
size_t NextOpenBracket(const char16_t* text, size_t from, size_t end) {
  size_t i = from;
#ifdef TABRIX_INDEX_SSE2
  const __m128i bracket = _mm_set1_epi16(u'<');
  // Loads only whole groups of 8 units inside the range; the plain loop below finishes the
  // remainder, so nothing at or past `end` is read.
  for (; i + 8 <= end; i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const int bits = _mm_movemask_epi8(_mm_cmpeq_epi16(units, bracket));
    // The mask holds two bits per unit, hence the halving: a match in unit 3 sets bits 6 and 7,
    // and 6 / 2 gives 3.
    if (bits != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(bits))) / 2;
  }
#endif
  for (; i < end; ++i) {
    if (text[i] == u'<') return i;
  }
  return end;
}

}  // namespace

ElementName DocumentIndex::NameOf(std::u16string_view tag) {
  // A handful of names share a length; comparing those few is cheaper than
  // hashing every tag of the document.
  if (tag.empty() || tag.size() > kLongestName) return ElementName::kCount;
  for (const NameEntry& entry : Names().byLength[tag.size()]) {
    if (entry.text[0] == tag[0] && entry.text == tag) return entry.name;
  }
  return ElementName::kCount;
}

DocumentIndex::DocumentIndex(std::u16string_view text) {
  size_t length = 0;
  while (length < text.size() && text[length] != 0) ++length;
  // Positions are kept in 32 bits: a text of 4 Gi characters (8 GB) is
  // refused like one that asks for more memory than there is.
  if (length >= std::numeric_limits<uint32_t>::max() - kLongestName) throw std::bad_alloc();
  m_text = text.substr(0, length);
  if (length >= kLargeText) {
    // The arena is declared before the lists, so on destruction the lists go first, while their
    // memory still exists.
    m_arena = std::make_unique<BulkArena>();
    const BulkAllocator<uint32_t> fromArena(m_arena.get());
    for (Positions& list : m_opening) list.at = BulkVector<uint32_t>(fromArena);
    for (Positions& list : m_closing) list.at = BulkVector<uint32_t>(fromArena);
  }
  const char16_t* t = m_text.data();
  size_t at = NextOpenBracket(t, 0, length);
  while (at < length) {
    // The tag runs to the next "<" or ">"; only a ">" makes it one.
    size_t end = at + 1;
    // Room for "<", "/", ten name characters and ">", 13 units in all. A longer tag cannot be a
    // known name, so an unclosed "<" costs only a short scan.
    const size_t limit = std::min(length, at + 2 + kLongestName + 1);
    while (end < limit && t[end] != u'>' && t[end] != u'<') ++end;
    if (end < limit && t[end] == u'>') {
      const bool closing = t[at + 1] == u'/';
      const std::u16string_view tag(t + at + 1 + (closing ? 1 : 0),
                                    end - at - 1 - (closing ? 1 : 0));
      const ElementName name = NameOf(tag);
      if (name != ElementName::kCount) {
        Positions& list = (closing ? m_closing : m_opening)[static_cast<size_t>(name)];
        // `at` only grows, so each list stays ascending, which the binary searches in
        // FirstAtOrAfter rely on.
        list.at.push_back(static_cast<uint32_t>(at));
      }
    }
    // Resumes one past this "<" rather than past the tag, so that in "<A<AREA>" the second bracket
    // is still examined.
    at = NextOpenBracket(t, at + 1, length);
  }
}

// The cursor is only a hint: it decides where the search begins, not what it returns, so look-ups
// in any order give the same answer.
size_t DocumentIndex::FirstAtOrAfter(const Positions& list, size_t position) {
  const auto begin = list.at.begin();
  const size_t size = list.at.size();
  size_t i = std::min(list.cursor, size);
  // The entry before the cursor is already far enough along, so the answer lies at or before it
  // and only that front part is searched.
  if (i > 0 && list.at[i - 1] >= position) {
    i = std::lower_bound(begin, begin + i, position) - begin;
  } else {
    // Gallop forward from the cursor: look-ups in document order cost O(1).
    size_t step = 1;
    // Each step skips entries known to be too small. With 10, 20, 30, 40, 50, cursor 0 and
    // position 45, i moves to 1 and then 3; the search of the last two entries returns index 4.
    while (i + step <= size && list.at[i + step - 1] < position) {
      i += step;
      step *= 2;
    }
    i = std::lower_bound(begin + i, begin + std::min(size, i + step), position) - begin;
  }
  list.cursor = i;
  return i;
}

bool DocumentIndex::Find(ElementName name, size_t from, size_t to, ElementSpan* element) const {
  const size_t length = NameLength(name);
  const Positions& opening = m_opening[static_cast<size_t>(name)];
  const size_t o = FirstAtOrAfter(opening, from);
  if (o == opening.at.size()) return false;
  const size_t openAt = opening.at[o];
  // The list is ascending, so if this first candidate runs past `to`, every later one does too.
  if (openAt + length + 2 > to) return false;
  const Positions& closing = m_closing[static_cast<size_t>(name)];
  const size_t c = FirstAtOrAfter(closing, openAt);
  if (c == closing.at.size()) return false;
  const size_t closeAt = closing.at[c];
  if (closeAt + length + 3 > to) return false;
  // An opening tag is the name plus 2 characters, a closing tag the name plus 3. For "<ID>7</ID>"
  // at 0 the content runs from 4 to 5 and `after` is 10.
  element->contentBegin = openAt + length + 2;
  element->contentEnd = closeAt;
  element->after = closeAt + length + 3;
  return true;
}

bool DocumentIndex::ChildValue(const ElementSpan& container, ElementName name, size_t limit,
                               std::u16string_view* value) const {
  ElementSpan child;
  if (!FindIn(container, name, &child)) return false;
  *value = Content(child).substr(0, limit);
  return true;
}

bool NextChildIn(std::u16string_view text, size_t from, size_t to, std::u16string_view* name,
                 std::u16string_view* content, size_t* after) {
  // Cutting only the end keeps offsets relative to the whole text, so `from` and `after` need no
  // adjustment.
  const std::u16string_view range = text.substr(0, to);
  const size_t lt = range.find(u'<', from);
  if (lt == std::u16string_view::npos) return false;
  const size_t gt = range.find(u'>', lt + 1);
  if (gt == std::u16string_view::npos) return false;
  const size_t nameLength = gt - (lt + 1);
  // Has to agree with kChildNameLimit in document.h, or this walk and NextChildElement would stop
  // at different children.
  if (nameLength > 28) return false;
  const std::u16string_view tag = range.substr(lt + 1, nameLength);
  // "</" tag ">" without building it: find "</" followed by the tag and ">".
  size_t at = gt + 1;
  for (;;) {
    at = range.find(u"</", at);
    if (at == std::u16string_view::npos) return false;
    // The ">" must follow directly, and its position is checked before it is read. In
    // "<AB>5</ABC></AB>" the "</ABC>" at 5 is passed over and the match at 11 gives `after` 16.
    if (range.substr(at + 2, nameLength) == tag && at + 2 + nameLength < range.size() &&
        range[at + 2 + nameLength] == u'>') {
      break;
    }
    ++at;
  }
  *name = tag;
  *content = range.substr(gt + 1, at - (gt + 1));
  *after = at + nameLength + 3;
  return true;
}

}  // namespace tabrix
