/*
 * Finds the special name or suffix that applies to a key or device code, the earliest table entry
 * winning. IndexSpecialTables stores entry positions in hash tables together with the table sizes.
 * The look-ups by view use that index while the sizes still agree and otherwise search the table
 * in order. The views point into the naming state's tables, while the Find functions copy the text
 * out.
 */
#include "tabrix/engine/name_overrides.h"

#include <algorithm>
#include <functional>

namespace tabrix {
namespace {

constexpr uint32_t kNone = NamingIndex::kNone;

// The hash only picks a candidate, and the key itself is compared afterwards. Its value may differ
// between program runs, so it must not be stored.
uint64_t KeyHash(std::u16string_view key) { return std::hash<std::u16string_view>()(key); }

// The rule for the plain search, which must agree with SuffixOfCode and LevelSuffix. A floor,
// building or area entry ignores the fields below its level: one for floor 3 with room 1 also
// matches room 5 there.
bool SpecialSuffixMatches(const DeviceCode& e, const DeviceCode& code) {
  return e == code ||
         (e.type == kTypeFloor && e.area == code.area && e.building == code.building &&
          e.floor == code.floor) ||
         (e.type == kTypeBuild && e.area == code.area && e.building == code.building) ||
         (e.type == kTypeArea && e.area == code.area);
}

uint32_t Lookup(const FlatTable<uint32_t>& table, uint64_t key) {
  const uint32_t* found = table.Find(key);
  return found != nullptr ? *found : kNone;
}

}  // namespace

// Run this after every change to the two tables. The look-ups compare only sizes, so they cannot
// notice an entry replaced in place.
void IndexSpecialTables(NamingState& naming) {
  NamingIndex& index = naming.index;
  index.specialNameByHash.clear();
  index.specialNameFirst.reset();
  index.specialNameFirstOther = false;
  for (size_t i = 0; i < naming.specialNames.size(); ++i) {
    const std::u16string& key = naming.specialNames[i].key;
    // An empty key or a first character beyond the set's range cannot be recorded by character, so
    // it sets the flag that makes SpecialNameMayStartWith answer true.
    if (!key.empty() && key[0] < index.specialNameFirst.size()) {
      index.specialNameFirst.set(key[0]);
    } else {
      index.specialNameFirstOther = true;
    }
    bool added = false;
    uint32_t& at = index.specialNameByHash.Insert(KeyHash(naming.specialNames[i].key), &added);
    // A repeated key, or another key with the same hash, leaves the earlier position in place.
    if (added) at = static_cast<uint32_t>(i);
  }
  index.suffixByCode.clear();
  index.suffixByFloor.clear();
  index.suffixByBuilding.clear();
  index.suffixByArea.clear();
  index.roomSuffixes = false;
  auto first = [](FlatTable<uint32_t>& table, uint64_t key, size_t i) {
    bool added = false;
    uint32_t& at = table.Insert(key, &added);
    if (added) at = static_cast<uint32_t>(i);
  };
  for (size_t i = 0; i < naming.specialSuffixes.size(); ++i) {
    const DeviceCode& e = naming.specialSuffixes[i].code;
    // Every entry is indexed by its whole code, and host entries also by level. The level tables
    // are separate because LevelKey(1, 0, 0) could mean area 1, its building 0 or floor 0 of that
    // building.
    first(index.suffixByCode, PackedCode(e), i);
    if (e.type == kTypeRoom) index.roomSuffixes = true;
    if (e.type == kTypeFloor) first(index.suffixByFloor, LevelKey(e.area, e.building, e.floor), i);
    if (e.type == kTypeBuild) first(index.suffixByBuilding, LevelKey(e.area, e.building, 0), i);
    if (e.type == kTypeArea) first(index.suffixByArea, LevelKey(e.area, 0, 0), i);
  }
  index.specialNameCount = naming.specialNames.size();
  index.specialSuffixCount = naming.specialSuffixes.size();
}

bool SpecialNameView(const NamingState& naming, std::u16string_view key, std::u16string_view* name) {
  if (naming.specialNames.empty()) return false;
  if (naming.index.specialNameCount == naming.specialNames.size()) {
    const uint32_t* found = naming.index.specialNameByHash.Find(KeyHash(key));
    // Every key's hash was inserted, so a missing hash proves that the key is not in the table.
    if (found == nullptr) return false;
    if (naming.specialNames[*found].key == key) {
      *name = naming.specialNames[*found].name;
      return true;
    }
    // Two keys with one hash: the plain search below decides.
  }
  for (const SpecialName& entry : naming.specialNames) {
    if (entry.key == key) {
      *name = entry.name;
      return true;
    }
  }
  return false;
}

bool SpecialNameMayStartWith(const NamingState& naming, char first) {
  if (naming.specialNames.empty()) return false;
  const NamingIndex& index = naming.index;
  // With an outdated index the answer is true, which costs the caller a look-up but misses no
  // name.
  if (index.specialNameCount != naming.specialNames.size()) return true;
  return index.specialNameFirstOther || index.specialNameFirst.test(static_cast<size_t>(first));
}

// Takes the lowest position, not the narrowest level: an area entry at 0 beats a floor entry at 4.
// A level without an entry gives kNone, which must compare greater than any position.
uint32_t LevelSuffix(const NamingIndex& index, const DeviceCode& code) {
  return std::min({Lookup(index.suffixByFloor, LevelKey(code.area, code.building, code.floor)),
                   Lookup(index.suffixByBuilding, LevelKey(code.area, code.building, 0)),
                   Lookup(index.suffixByArea, LevelKey(code.area, 0, 0))});
}

uint32_t SuffixOfCode(const NamingIndex& index, const DeviceCode& code) {
  return Lookup(index.suffixByCode, PackedCode(code));
}

bool SpecialSuffixView(const NamingState& naming, const DeviceCode& code,
                       std::u16string_view* suffix) {
  if (naming.specialSuffixes.empty()) return false;
  if (naming.index.specialSuffixCount == naming.specialSuffixes.size()) {
    // The first matching entry is the lowest position among the four kinds
    // of match.
    const uint32_t at = std::min(SuffixOfCode(naming.index, code),
                                 LevelSuffix(naming.index, code));
    if (at == kNone) return false;
    *suffix = naming.specialSuffixes[at].suffix;
    return true;
  }
  // Searching in table order stops at the same entry that the minimum of positions gives above.
  for (const SpecialSuffix& entry : naming.specialSuffixes) {
    if (SpecialSuffixMatches(entry.code, code)) {
      *suffix = entry.suffix;
      return true;
    }
  }
  return false;
}

// When nothing matches, `name` keeps its old content.
bool FindSpecialName(const NamingState& naming, std::u16string_view key, std::u16string* name) {
  std::u16string_view found;
  if (!SpecialNameView(naming, key, &found)) return false;
  name->assign(found);
  return true;
}

bool FindSpecialSuffix(const NamingState& naming, const DeviceCode& code,
                       std::u16string* suffix) {
  std::u16string_view found;
  if (!SpecialSuffixView(naming, code, &found)) return false;
  suffix->assign(found);
  return true;
}

}  // namespace tabrix
