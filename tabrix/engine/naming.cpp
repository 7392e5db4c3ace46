#include "tabrix/engine/naming.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdio>
#include <functional>
#include <set>
#include <type_traits>
#include <utility>

#include "tabrix/engine/device_groups.h"
#include "tabrix/engine/diagnostics.h"
#include "tabrix/engine/document.h"
#include "tabrix/engine/text_units.h"

namespace tabrix {
namespace {

constexpr char16_t kStorageUnit[] = u"存储机";
constexpr size_t kHostStorageRoom = 2;
constexpr uint32_t kNone = NamingIndex::kNone;

// A short text built in place: the keys, numbers and names composed here
// never need the heap.
template <size_t kCapacity>
class ShortText {
 public:
  void Append(std::u16string_view text) {
    const size_t n = std::min(text.size(), kCapacity - m_size);
    CopySmall(m_text + m_size, text.data(), 2 * n);
    m_size += n;
  }
  void AppendAscii(char c) {
    if (m_size < kCapacity) m_text[m_size++] = static_cast<char16_t>(c);
  }
  // "%0<width>d" of a non-negative value (width 0 or 1: "%d"; at most kDecimalDigitsLimit).
  void AppendNumber(unsigned value, unsigned width) {
    char16_t digits[kDecimalDigitsLimit];
    Append(std::u16string_view(digits, WriteDecimal(value, width, digits)));
  }
  void Clear() { m_size = 0; }
  std::u16string_view View() const { return std::u16string_view(m_text, m_size); }

 private:
  char16_t m_text[kCapacity];
  size_t m_size = 0;
};

using Key = ShortText<32>;

// The written-out device number, "%d%02d%02d%02d%03d".
Key CodeText(const DeviceCode& code) {
  Key key;
  key.AppendNumber(code.type, 1);
  key.AppendNumber(code.area, 2);
  key.AppendNumber(code.building, 2);
  key.AppendNumber(code.floor, 2);
  key.AppendNumber(code.room, 3);
  return key;
}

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

uint32_t RecordSortKey(const DeviceCode& code) {
  return ((((uint32_t{code.building} << 8) | code.floor) << 16) | code.room);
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

// Look-ups go by whole device code: FindRecordName takes the first record of
// a code with an own name, HasCompleteRecord the first record of a code. So
// the order inside a bucket matters only among records sharing a whole code
// (the same code in several segments), and only when those records differ
// in completeness or in their own names. When none do, any sort by key gives
// the same answers, and the records are sorted stably by a packed key; the
// buckets where some do get the exchange sort itself.
void ExchangeSortBucket(DeviceRecord* bucket, size_t size) {
  for (size_t i = 0; i + 1 < size; ++i) {
    for (size_t j = i + 1; j < size; ++j) {
      if (RecordSortKey(bucket[j].code) < RecordSortKey(bucket[i].code)) {
        std::swap(bucket[i], bucket[j]);
      }
    }
  }
}

bool IsComplete(const DeviceRecord& record) {
  return record.address != 0 && record.mask != 0 && record.gateway != 0;
}

uint64_t LevelKey(uint64_t area, uint64_t building, uint64_t floor) {
  return (area << 32) | (building << 16) | floor;
}

uint64_t KeyHash(std::u16string_view key) { return std::hash<std::u16string_view>()(key); }

void IndexSpecialTables(NamingState& naming) {
  NamingIndex& index = naming.index;
  index.specialNameByHash.clear();
  index.specialNameFirst.reset();
  index.specialNameFirstOther = false;
  for (size_t i = 0; i < naming.specialNames.size(); ++i) {
    const std::u16string& key = naming.specialNames[i].key;
    if (!key.empty() && key[0] < index.specialNameFirst.size()) {
      index.specialNameFirst.set(key[0]);
    } else {
      index.specialNameFirstOther = true;
    }
    bool added = false;
    uint32_t& at = index.specialNameByHash.Insert(KeyHash(naming.specialNames[i].key), &added);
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
    first(index.suffixByCode, PackedCode(e), i);
    if (e.type == kTypeRoom) index.roomSuffixes = true;
    if (e.type == kTypeFloor) first(index.suffixByFloor, LevelKey(e.area, e.building, e.floor), i);
    if (e.type == kTypeBuild) first(index.suffixByBuilding, LevelKey(e.area, e.building, 0), i);
    if (e.type == kTypeArea) first(index.suffixByArea, LevelKey(e.area, 0, 0), i);
  }
  index.specialNameCount = naming.specialNames.size();
  index.specialSuffixCount = naming.specialSuffixes.size();
}

uint64_t RecordTableKey(const DeviceCode& code) {
  return (uint64_t{code.type} << 32) | RecordSortKey(code);
}

// Room records are not hashed: they are most of the table, and the chains
// look up only hosts. A room's code is found in the table itself, which is
// sorted by RecordTableKey: in the run of records sharing its key.
bool IsHashed(const DeviceCode& code) { return code.type != kTypeRoom; }

// The run of records with the key of `code`.
std::pair<const DeviceRecord*, const DeviceRecord*> RunOf(const NamingState& naming,
                                                          const DeviceCode& code) {
  const uint64_t key = RecordTableKey(code);
  return std::equal_range(naming.records.data(), naming.records.data() + naming.records.size(),
                          key, [](const auto& a, const auto& b) {
                            if constexpr (std::is_same_v<std::decay_t<decltype(a)>, uint64_t>) {
                              return a < RecordTableKey(b.code);
                            } else {
                              return RecordTableKey(a.code) < b;
                            }
                          });
}

// The first record of `code` and the first of it with an own name, found
// through the index; kNone where there is none.
NamingIndex::Records FindRecords(const NamingState& naming, const DeviceCode& code) {
  NamingIndex::Records found;
  if (IsHashed(code)) {
    const NamingIndex::Records* entry = naming.index.records.Find(PackedCode(code));
    if (entry != nullptr) found = *entry;
    return found;
  }
  const auto [begin, end] = RunOf(naming, code);
  for (const DeviceRecord* record = begin; record != end; ++record) {
    if (!(record->code == code)) continue;
    const auto at = static_cast<uint32_t>(record - naming.records.data());
    if (found.first == kNone) found.first = at;
    if (record->nameLength != 0) {
      found.firstNamed = at;
      break;
    }
  }
  return found;
}

// Indexes the records in table order (sorted by RecordTableKey). Gives, per
// type, whether records sharing a whole code differ in completeness or own
// name.
std::array<bool, 256> IndexRecords(NamingState& naming) {
  std::array<bool, 256> orderMatters{};
  NamingIndex& index = naming.index;
  index.records.clear();
  index.ownNamesUnshared = true;
  const BulkVector<DeviceRecord>& records = naming.records;
  // What a record adds when an earlier one (`first`, `firstNamed`) has its code.
  auto repeated = [&](const DeviceRecord& record, uint32_t first, uint32_t firstNamed) {
    if (record.nameLength != 0 || firstNamed != kNone) index.ownNamesUnshared = false;
    if (IsComplete(records[first]) != IsComplete(record)) orderMatters[record.code.type] = true;
    if (record.nameLength != 0 && firstNamed != kNone &&
        naming.RecordName(records[firstNamed]) != naming.RecordName(record)) {
      orderMatters[record.code.type] = true;
    }
  };
  size_t hashed = 0;
  for (const DeviceRecord& record : records) hashed += IsHashed(record.code) ? 1 : 0;
  index.records.reserve(hashed);
  // Unhashed records: within a run of one key, a code repeats only with an
  // area seen before in that run.
  size_t runStart = 0;
  std::bitset<256> runAreas;
  for (size_t i = 0; i < records.size(); ++i) {
    const DeviceRecord& record = records[i];
    const auto at = static_cast<uint32_t>(i);
    if (IsHashed(record.code)) {
      bool added = false;
      NamingIndex::Records& entry = index.records.Insert(PackedCode(record.code), &added);
      if (added) {
        entry.first = at;
      } else {
        repeated(record, entry.first, entry.firstNamed);
      }
      if (record.nameLength != 0 && entry.firstNamed == kNone) entry.firstNamed = at;
      continue;
    }
    if (i == 0 || RecordTableKey(records[i - 1].code) != RecordTableKey(record.code)) {
      runStart = i;
      runAreas.reset();
    }
    if (!runAreas.test(record.code.area)) {
      runAreas.set(record.code.area);
      continue;
    }
    uint32_t first = kNone;
    uint32_t firstNamed = kNone;
    for (size_t j = runStart; j < i && firstNamed == kNone; ++j) {
      if (!(records[j].code == record.code)) continue;
      if (first == kNone) first = static_cast<uint32_t>(j);
      if (records[j].nameLength != 0) firstNamed = static_cast<uint32_t>(j);
    }
    if (first != kNone) repeated(record, first, firstNamed);
  }
  index.recordCount = records.size();
  return orderMatters;
}

// `order` stably sorted by `keys`, least significant byte first, over the
// low `bytes` bytes of the keys.
void RadixSort(const BulkVector<uint64_t>& keys, BulkVector<uint32_t>& order, int bytes) {
  BulkVector<uint32_t> other(order.size());
  for (int byte = 0; byte < bytes; ++byte) {
    const int shift = 8 * byte;
    size_t counts[257] = {};
    for (uint32_t i : order) ++counts[((keys[i] >> shift) & 0xFF) + 1];
    if (std::any_of(counts + 1, counts + 257, [&](size_t c) { return c == order.size(); })) continue;
    for (int d = 0; d < 256; ++d) counts[d + 1] += counts[d];
    for (uint32_t i : order) other[counts[(keys[i] >> shift) & 0xFF]++] = i;
    order.swap(other);
  }
}

void EmitBucket(int index, unsigned type, size_t count) {
  Diagnostic("index %d %x %d \n", index, type, static_cast<int>(count));
}

// Views of the look-ups, for the composer and the public look-ups alike.
bool RecordNameView(const NamingState& naming, const DeviceCode& code, std::u16string_view* name) {
  if (naming.index.recordCount == naming.records.size()) {
    const NamingIndex::Records found = FindRecords(naming, code);
    if (found.firstNamed == kNone) return false;
    *name = naming.RecordName(naming.records[found.firstNamed]);
    return true;
  }
  for (const DeviceRecord& record : naming.records) {
    if (record.code == code && record.nameLength != 0) {
      *name = naming.RecordName(record);
      return true;
    }
  }
  return false;
}

bool SpecialNameView(const NamingState& naming, std::u16string_view key, std::u16string_view* name) {
  if (naming.specialNames.empty()) return false;
  if (naming.index.specialNameCount == naming.specialNames.size()) {
    const uint32_t* found = naming.index.specialNameByHash.Find(KeyHash(key));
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

// False only when no special name's key starts with `first` (an ASCII
// character).
bool SpecialNameMayStartWith(const NamingState& naming, char first) {
  if (naming.specialNames.empty()) return false;
  const NamingIndex& index = naming.index;
  if (index.specialNameCount != naming.specialNames.size()) return true;
  return index.specialNameFirstOther || index.specialNameFirst.test(static_cast<size_t>(first));
}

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

// The first FLOOR, BUILD or AREA entry matching the code's levels, or kNone.
uint32_t LevelSuffix(const NamingIndex& index, const DeviceCode& code) {
  return std::min({Lookup(index.suffixByFloor, LevelKey(code.area, code.building, code.floor)),
                   Lookup(index.suffixByBuilding, LevelKey(code.area, code.building, 0)),
                   Lookup(index.suffixByArea, LevelKey(code.area, 0, 0))});
}

bool SpecialSuffixView(const NamingState& naming, const DeviceCode& code,
                       std::u16string_view* suffix) {
  if (naming.specialSuffixes.empty()) return false;
  if (naming.index.specialSuffixCount == naming.specialSuffixes.size()) {
    // The first matching entry is the lowest position among the four kinds
    // of match.
    const uint32_t at = std::min(Lookup(naming.index.suffixByCode, PackedCode(code)),
                                 LevelSuffix(naming.index, code));
    if (at == kNone) return false;
    *suffix = naming.specialSuffixes[at].suffix;
    return true;
  }
  for (const SpecialSuffix& entry : naming.specialSuffixes) {
    if (SpecialSuffixMatches(entry.code, code)) {
      *suffix = entry.suffix;
      return true;
    }
  }
  return false;
}

}  // namespace

void NamingState::RestoreDefaults() {
  levelNames[0].clear();
  levelNames[kTypeRoom] = u"号";
  levelNames[kTypeFloor] = u"层";
  levelNames[kTypeBuild] = u"栋";
  levelNames[kTypeArea] = u"区";
  suffixNames[0].clear();
  suffixNames[kTypeRoom] = u"分机";
  suffixNames[kTypeFloor] = u"主机";
  suffixNames[kTypeBuild] = u"主机";
  suffixNames[kTypeArea] = u"主机";
  suffixNames[kTypeCommand] = u"管理员";
  suffixNames[kTypeManage] = u"管理中心";
  nameChain = true;
  ClearTables();
}

void NamingState::ClearTables() {
  specialNames.clear();
  specialSuffixes.clear();
  records.clear();
  records.shrink_to_fit();
  recordNames.clear();
  recordNames.shrink_to_fit();
  index = NamingIndex();
}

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

void BuildDeviceRecords(const GroupList& groups, NamingState& naming) {
  size_t total = 0;
  size_t nameUnits = 0;
  for (const DeviceGroup& group : groups.groups) {
    total += group.devices.size();
    for (const DeviceEntry& device : group.devices) nameUnits += device.name.size();
  }

  // The records in group order, their own names in one text.
  BulkVector<DeviceRecord> unsorted;
  unsorted.reserve(total);
  naming.recordNames.clear();
  naming.recordNames.reserve(nameUnits);
  std::vector<unsigned> bucketTypes;  // in order of first appearance
  std::array<size_t, 256> bucketSize{};
  for (const DeviceGroup& group : groups.groups) {
    for (const DeviceEntry& device : group.devices) {
      DeviceRecord record;
      record.code = device.code;
      record.gateway = group.segment->gateway;
      record.mask = group.segment->mask;
      record.address = (record.gateway & record.mask) | device.hostOffset;
      record.nameAt = static_cast<uint32_t>(naming.recordNames.size());
      record.nameLength = static_cast<uint32_t>(device.name.size());
      naming.recordNames += device.name;
      if (bucketSize[device.code.type]++ == 0) bucketTypes.push_back(device.code.type);
      unsorted.push_back(record);
    }
  }
  for (size_t i = 0; i < bucketTypes.size(); ++i) {
    EmitBucket(static_cast<int>(i), bucketTypes[i], bucketSize[bucketTypes[i]]);
  }
  // One bucket per type, so the sorted order is unique.
  std::vector<unsigned> sortedTypes = bucketTypes;
  std::sort(sortedTypes.begin(), sortedTypes.end());
  Diagnostic("after resort\r\n");
  for (size_t i = 0; i < sortedTypes.size(); ++i) {
    EmitBucket(static_cast<int>(i), sortedTypes[i], bucketSize[sortedTypes[i]]);
  }

  // Buckets by type, each by its key: one stable sort on the packed key
  // (type above the 32-bit record key).
  BulkVector<uint64_t> keys(unsorted.size());
  BulkVector<uint32_t> order(unsorted.size());
  for (size_t i = 0; i < unsorted.size(); ++i) {
    keys[i] = RecordTableKey(unsorted[i].code);
    order[i] = static_cast<uint32_t>(i);
  }
  RadixSort(keys, order, 5);
  BulkVector<uint64_t>().swap(keys);
  naming.records.clear();
  naming.records.reserve(unsorted.size());
  for (uint32_t i : order) naming.records.push_back(unsorted[i]);

  const std::array<bool, 256> orderMatters = IndexRecords(naming);
  bool resorted = false;
  size_t bucketStart = 0;
  for (unsigned type : sortedTypes) {
    if (orderMatters[type]) {
      // The bucket as the exchange sort leaves it, from group order.
      size_t at = bucketStart;
      for (const DeviceRecord& record : unsorted) {
        if (record.code.type == type) naming.records[at++] = record;
      }
      ExchangeSortBucket(naming.records.data() + bucketStart, bucketSize[type]);
      resorted = true;
    }
    bucketStart += bucketSize[type];
  }
  if (resorted) IndexRecords(naming);
  IndexSpecialTables(naming);
}

bool FindRecordName(const NamingState& naming, const DeviceCode& code, std::u16string* name) {
  std::u16string_view found;
  if (!RecordNameView(naming, code, &found)) return false;
  name->assign(found);
  return true;
}

bool HasCompleteRecord(const NamingState& naming, const DeviceCode& code) {
  if (naming.index.recordCount == naming.records.size()) {
    const NamingIndex::Records found = FindRecords(naming, code);
    return found.first != kNone && IsComplete(naming.records[found.first]);
  }
  for (const DeviceRecord& record : naming.records) {
    if (record.code == code) return IsComplete(record);
  }
  return false;
}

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

const std::u16string& NameComposer::Part(CachedPart& cache, uint64_t key, int level,
                                         const DeviceCode& code) {
  if (cache.valid && cache.key == key) return cache.text;
  cache.valid = true;
  cache.key = key;
  cache.text.clear();
  const unsigned a = code.area;
  const unsigned b = code.building;
  const unsigned f = code.floor;
  DeviceCode host{static_cast<uint8_t>(level), code.area, 1, 1, 1};
  if (level <= kTypeBuild) host.building = code.building;
  if (level == kTypeFloor) host.floor = code.floor;
  // A level shows only when its name is set and its host exists: the
  // host's own name, a special name, or the number and the level name.
  if (m_naming.levelNames[level].empty() || !HasCompleteRecord(m_naming, host)) return cache.text;
  std::u16string_view text;
  if (RecordNameView(m_naming, host, &text)) {
    cache.text.assign(text.substr(0, kChainPartLimit));
    return cache.text;
  }
  Key keys[2];
  int count = 1;
  switch (level) {
    case kTypeArea:
      keys[0].AppendAscii('A');
      keys[0].AppendNumber(a, 2);
      break;
    case kTypeBuild:
      keys[0].AppendAscii('B');
      keys[0].AppendNumber(b, 2);
      keys[1].AppendAscii('B');
      keys[1].AppendNumber(a, 2);
      keys[1].AppendNumber(b, 2);
      count = 2;
      break;
    default:
      keys[0].AppendAscii('F');
      keys[0].AppendNumber(f, 2);
      keys[1].AppendAscii('F');
      keys[1].AppendNumber(a, 2);
      keys[1].AppendNumber(b, 2);
      keys[1].AppendNumber(f, 2);
      count = 2;
      break;
  }
  for (int i = 0; i < count; ++i) {
    if (SpecialNameView(m_naming, keys[i].View(), &text)) {
      cache.text.assign(text.substr(0, kChainPartLimit));
      return cache.text;
    }
  }
  Key number;
  number.AppendNumber(level == kTypeArea ? a : level == kTypeBuild ? b : f, 1);
  cache.text.assign(number.View());
  cache.text += m_naming.levelNames[level];
  cache.text.resize(std::min(cache.text.size(), kChainPartLimit));
  return cache.text;
}

bool NameComposer::RoomSuffix(const DeviceCode& code, std::u16string_view* suffix) {
  const NamingIndex& index = m_naming.index;
  if (m_naming.specialSuffixes.empty()) return false;
  if (index.specialSuffixCount != m_naming.specialSuffixes.size()) {
    return SpecialSuffixView(m_naming, code, suffix);
  }
  const uint64_t floorKey = LevelKey(code.area, code.building, code.floor);
  if (!m_suffixValid || m_suffixKey != floorKey) {
    m_suffixValid = true;
    m_suffixKey = floorKey;
    m_levelSuffix = LevelSuffix(index, code);
  }
  uint32_t at = m_levelSuffix;
  if (index.roomSuffixes) at = std::min(at, Lookup(index.suffixByCode, PackedCode(code)));
  if (at == kNone) return false;
  *suffix = m_naming.specialSuffixes[at].suffix;
  return true;
}

bool NameComposer::OwnName(const DeviceCode& code, std::u16string_view* name) const {
  // No look-up needed when no other record can hold an own name for this
  // device's code.
  if (m_device != nullptr && m_naming.index.ownNamesUnshared &&
      m_naming.index.recordCount == m_naming.records.size()) {
    if (m_device->name.empty()) return false;
    *name = m_device->name;
    return true;
  }
  return RecordNameView(m_naming, code, name);
}

size_t NameComposer::Compose(const DeviceEntry& device, char16_t (&out)[kDeviceNameLimit]) {
  m_device = &device;
  const size_t length = Compose(device.code, out);
  m_device = nullptr;
  return length;
}

size_t NameComposer::Compose(const DeviceCode& code, char16_t (&out)[kDeviceNameLimit]) {
  ShortText<4 * kChainPartLimit + 2 * kEntryNameLimit> name;
  std::u16string_view text;
  const NamingState& naming = m_naming;
  const bool commandOrManage = code.type == kTypeCommand || code.type == kTypeManage;
  auto finish = [&](std::u16string_view whole) {
    const size_t n = std::min(whole.size(), kDeviceNameLimit);
    CopySmall(out, whole.data(), 2 * n);
    return n;
  };

  if (!naming.nameChain && OwnName(code, &text)) {
    name.Append(text);
  } else if (commandOrManage) {
    // Chain on: an own name names this device alone; the suffix slots stay
    // untouched for the devices after it and for later runs.
    if (SpecialNameView(naming, CodeText(code).View(), &text)) return finish(text);
    if (OwnName(code, &text)) return finish(text);
    return finish(naming.suffixNames[code.type]);
  } else {
    name.Append(Part(m_area, code.area, kTypeArea, code));
    if (code.type != kTypeArea) {
      name.Append(Part(m_building, LevelKey(code.area, code.building, 0), kTypeBuild, code));
      if (code.type != kTypeBuild) {
        name.Append(
            Part(m_floor, LevelKey(code.area, code.building, code.floor), kTypeFloor, code));
        if (code.type != kTypeFloor) {
          if (OwnName(code, &text)) {
            name.Append(text.substr(0, kChainPartLimit));
          } else {
            bool special = false;
            if (SpecialNameMayStartWith(naming, 'R')) {
              Key key;
              key.AppendAscii('R');
              key.AppendNumber(code.area, 2);
              key.AppendNumber(code.building, 2);
              key.AppendNumber(code.floor, 2);
              key.AppendNumber(code.room, 3);
              special = SpecialNameView(naming, key.View(), &text);
            }
            if (special) {
              name.Append(text.substr(0, kChainPartLimit));
            } else {
              name.AppendNumber(code.room, 3);
            }
          }
        }
      }
    }
  }

  switch (code.type) {
    case kTypeRoom:
      if (RoomSuffix(code, &text)) {
        name.Append(text);
      } else {
        name.Append(naming.suffixNames[kTypeRoom]);
      }
      break;
    case kTypeFloor:
    case kTypeBuild:
    case kTypeArea:
      name.Append(naming.suffixNames[code.type]);
      if (code.room == kHostStorageRoom) name.Append(kStorageUnit);
      break;
    case kTypeCommand:
    case kTypeManage:
      name.Clear();
      if (SpecialNameView(naming, CodeText(code).View(), &text)) {
        name.Append(text);
      } else {
        name.Append(naming.suffixNames[code.type]);
      }
      break;
    default:
      break;
  }
  return finish(name.View());
}

std::u16string ComposeDeviceName(const DeviceCode& code, const NamingState& naming) {
  NameComposer composer(naming);
  char16_t name[kDeviceNameLimit];
  return std::u16string(name, composer.Compose(code, name));
}

}  // namespace tabrix
