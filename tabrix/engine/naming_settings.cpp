#include "tabrix/engine/naming_settings.h"

#include <array>
#include <initializer_list>
#include <set>
#include <utility>

#include "tabrix/engine/device_groups.h"
#include "tabrix/engine/diagnostics.h"
#include "tabrix/engine/document.h"

namespace tabrix {
namespace {

void ReadNameSlots(const DocumentIndex& document, ElementName container,
                   std::initializer_list<ElementName> children, std::u16string* slots) {
  ElementSpan scratch;
  if (!document.Find(container, 0, document.Text().size(), &scratch)) {
    Diagnostic("the config is wrong, should not all level is empty\r\n");
    return;
  }
  size_t slot = 1;
  for (ElementName child : children) {
    std::u16string_view value;
    if (document.ChildValue(scratch, child, kValueLimit, &value)) slots[slot].assign(value);
    ++slot;
  }
}

// Calls `add(name, content)` for every child of the document's `container`.
template <typename Add>
void ReadFreeChildren(const DocumentIndex& document, ElementName container, Add add) {
  ElementSpan scratch;
  if (!document.Find(container, 0, document.Text().size(), &scratch)) return;
  std::u16string_view name;
  std::u16string_view content;
  size_t pos = scratch.contentBegin;
  while (NextChildIn(document.Text(), pos, scratch.contentEnd, &name, &content, &pos)) {
    add(name, content);
  }
}

// Reorders `table` exactly as the exchange sort "for i, for j > i: swap when
// key(j) < key(i)" would, in O(n * k^2 * log n) for keys below k (device
// types: k <= 10) instead of O(n^2). That sort is not stable and the first
// matching special suffix wins, so the order among equal keys matters.
// Pass i of the exchange sort walks the strict running minima of table[i..]
// from i (positions p0 = i < p1 < ... < pm): each swap moves the holder of
// p(k) to p(k+1), and the last minimum lands at i. The positions of every key
// are kept in ordered sets, so each step of that walk is a few look-ups.
template <typename T, typename Key>
void ExchangeSortSmallKeys(std::vector<T>& table, Key key) {
  constexpr unsigned kKeys = 256;
  const size_t n = table.size();
  if (n < 2) return;
  std::array<std::set<size_t>, kKeys> positions;
  for (size_t i = 0; i < n; ++i) positions[key(table[i])].insert(i);
  std::vector<size_t> chain;
  for (size_t i = 0; i + 1 < n; ++i) {
    chain.assign(1, i);
    size_t at = i;
    unsigned value = key(table[i]);
    for (;;) {
      size_t next = n;
      unsigned nextValue = 0;
      for (unsigned lower = 0; lower < value; ++lower) {
        const auto found = positions[lower].upper_bound(at);
        if (found != positions[lower].end() && *found < next) {
          next = *found;
          nextValue = lower;
        }
      }
      if (next == n) break;
      chain.push_back(next);
      at = next;
      value = nextValue;
    }
    if (chain.size() > 1) {
      for (size_t p : chain) positions[key(table[p])].erase(p);
      for (size_t k = 0; k + 1 < chain.size(); ++k) positions[key(table[chain[k]])].insert(chain[k + 1]);
      positions[key(table[chain.back()])].insert(chain.front());
      T last = std::move(table[chain.back()]);
      for (size_t k = chain.size() - 1; k > 0; --k) table[chain[k]] = std::move(table[chain[k - 1]]);
      table[chain.front()] = std::move(last);
    }
    positions[key(table[i])].erase(i);  // settled
  }
}

}  // namespace

void ReadLevelNames(const DocumentIndex& document, NamingState& naming) {
  ReadNameSlots(document, ElementName::kLevelName,
                {ElementName::kRoom, ElementName::kFloor, ElementName::kBuild, ElementName::kArea},
                naming.levelNames);
}

void ReadSpecialNames(const DocumentIndex& document, NamingState& naming) {
  ReadFreeChildren(document, ElementName::kSpecName,
                   [&](std::u16string_view key, std::u16string_view name) {
                     naming.specialNames.push_back(
                         {CutText(key, kSpecialLimit), CutText(name, kSpecialLimit)});
                   });
}

void ReadSuffixNames(const DocumentIndex& document, NamingState& naming) {
  ReadNameSlots(document, ElementName::kSuffixName,
                {ElementName::kRoom, ElementName::kFloor, ElementName::kBuild, ElementName::kArea,
                 ElementName::kCommand},
                naming.suffixNames);
}

void ReadSpecialSuffixes(const DocumentIndex& document, NamingState& naming) {
  ReadFreeChildren(document, ElementName::kSpecSuffix,
                   [&](std::u16string_view key, std::u16string_view suffix) {
                     SpecialSuffix entry;
                     if (ParseDeviceNumber(key, &entry.code) == 0) return;
                     entry.suffix = CutText(suffix, kSpecialLimit);
                     naming.specialSuffixes.push_back(std::move(entry));
                   });
  ExchangeSortSmallKeys(naming.specialSuffixes,
                        [](const SpecialSuffix& entry) -> unsigned { return entry.code.type; });
}

void ReadNameChain(const DocumentIndex& document, NamingState& naming) {
  ElementSpan element;
  if (!document.Find(ElementName::kNameChain, 0, document.Text().size(), &element)) return;
  // The document text is folded to upper case already.
  naming.nameChain = document.Content(element) != u"FALSE";
}

void ReadLevelNames(const char16_t* document, NamingState& naming) {
  ReadLevelNames(DocumentIndex(document), naming);
}
void ReadSpecialNames(const char16_t* document, NamingState& naming) {
  ReadSpecialNames(DocumentIndex(document), naming);
}
void ReadSuffixNames(const char16_t* document, NamingState& naming) {
  ReadSuffixNames(DocumentIndex(document), naming);
}
void ReadSpecialSuffixes(const char16_t* document, NamingState& naming) {
  ReadSpecialSuffixes(DocumentIndex(document), naming);
}
void ReadNameChain(const char16_t* document, NamingState& naming) {
  ReadNameChain(DocumentIndex(document), naming);
}

}  // namespace tabrix
