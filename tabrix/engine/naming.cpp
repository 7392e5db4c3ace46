#include "tabrix/engine/naming.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <utility>

#include "tabrix/engine/device_groups.h"
#include "tabrix/engine/diagnostics.h"
#include "tabrix/engine/document.h"

namespace tabrix {
namespace {

constexpr char16_t kStorageUnit[] = u"存储机";
constexpr size_t kHostStorageRoom = 2;

void ReadNameSlots(const char16_t* document, std::u16string_view container,
                   std::initializer_list<std::u16string_view> children, std::u16string* slots) {
  std::u16string scratch;
  if (FindElement(document, container, &scratch) == nullptr) {
    Diagnostic("the config is wrong, should not all level is empty\r\n");
    return;
  }
  size_t slot = 1;
  for (std::u16string_view child : children) {
    std::u16string value;
    if (FindChildValue(scratch.c_str(), child, kValueLimit, &value)) slots[slot] = value;
    ++slot;
  }
}

// Calls `add(name, content)` for every child of the document's `container`.
template <typename Add>
void ReadFreeChildren(const char16_t* document, std::u16string_view container, Add add) {
  std::u16string scratch;
  if (FindElement(document, container, &scratch) == nullptr) return;
  const char16_t* pos = scratch.c_str();
  std::u16string name;
  std::u16string content;
  size_t advance = 0;
  while (NextChildElement(pos, &name, &content, &advance)) {
    add(name, content);
    pos += advance;
  }
}

// The formats used here are literal characters and one "%d" or "%0Nd" with a
// non-negative value; names are built for every device, so this avoids
// snprintf's cost while giving its exact text.
std::u16string Format(const char* format, int value) {
  std::u16string text;
  for (const char* p = format; *p != 0; ++p) {
    if (*p != '%') {
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
      continue;
    }
    ++p;
    int width = 0;
    if (*p == '0') {
      ++p;
      width = *p - '0';
      ++p;
    }
    char16_t digits[12];
    int count = 0;
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
      digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) text.push_back(u'-');
    for (int pad = count + (value < 0 ? 1 : 0); pad < width; ++pad) text.push_back(u'0');
    while (count > 0) text.push_back(digits[--count]);
  }
  return text;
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
// the same answers; when some do, the bucket gets the exchange sort itself.
bool OrderAmongEqualCodesMatters(const std::vector<DeviceRecord>& bucket) {
  struct Seen {
    bool complete;
    const std::u16string* name;
  };
  std::unordered_map<uint64_t, Seen> seen;
  seen.reserve(bucket.size());
  for (const DeviceRecord& record : bucket) {
    const bool complete = record.address != 0 && record.mask != 0 && record.gateway != 0;
    const std::u16string* name = record.name.empty() ? nullptr : &record.name;
    const auto [entry, added] = seen.try_emplace(PackedCode(record.code), Seen{complete, name});
    if (added) continue;
    if (entry->second.complete != complete) return true;
    if (name == nullptr) continue;
    if (entry->second.name == nullptr) {
      entry->second.name = name;
    } else if (*entry->second.name != *name) {
      return true;
    }
  }
  return false;
}

void SortBucket(std::vector<DeviceRecord>& bucket) {
  if (!OrderAmongEqualCodesMatters(bucket)) {
    std::stable_sort(bucket.begin(), bucket.end(), [](const DeviceRecord& a, const DeviceRecord& b) {
      return RecordSortKey(a.code) < RecordSortKey(b.code);
    });
    return;
  }
  for (size_t i = 0; i + 1 < bucket.size(); ++i) {
    for (size_t j = i + 1; j < bucket.size(); ++j) {
      if (RecordSortKey(bucket[j].code) < RecordSortKey(bucket[i].code)) {
        std::swap(bucket[i], bucket[j]);
      }
    }
  }
}

uint64_t LevelKey(uint64_t area, uint64_t building, uint64_t floor) {
  return (area << 32) | (building << 16) | floor;
}

void IndexNaming(NamingState& naming) {
  NamingIndex& index = naming.index;
  index = NamingIndex();
  for (size_t i = 0; i < naming.specialNames.size(); ++i) {
    index.specialNameByKey.emplace(naming.specialNames[i].key, i);
  }
  for (size_t i = 0; i < naming.records.size(); ++i) {
    const uint64_t code = PackedCode(naming.records[i].code);
    index.firstRecord.emplace(code, i);
    if (!naming.records[i].name.empty()) index.firstNamedRecord.emplace(code, i);
  }
  for (size_t i = 0; i < naming.specialSuffixes.size(); ++i) {
    const DeviceCode& e = naming.specialSuffixes[i].code;
    index.suffixByCode.emplace(PackedCode(e), i);
    if (e.type == kTypeFloor) index.suffixByFloor.emplace(LevelKey(e.area, e.building, e.floor), i);
    if (e.type == kTypeBuild) index.suffixByBuilding.emplace(LevelKey(e.area, e.building, 0), i);
    if (e.type == kTypeArea) index.suffixByArea.emplace(LevelKey(e.area, 0, 0), i);
  }
  index.specialNameCount = naming.specialNames.size();
  index.specialSuffixCount = naming.specialSuffixes.size();
  index.recordCount = naming.records.size();
}

// The position stored under `key`, or `none`.
size_t Lookup(const std::unordered_map<uint64_t, size_t>& map, uint64_t key, size_t none) {
  const auto found = map.find(key);
  return found != map.end() ? found->second : none;
}

void EmitBuckets(const std::vector<std::vector<DeviceRecord>>& buckets) {
  for (size_t i = 0; i < buckets.size(); ++i) {
    Diagnostic("index %d %x %d \n", static_cast<int>(i), buckets[i].front().code.type,
               static_cast<int>(buckets[i].size()));
  }
}

// A chain part with its level name: the host's own name, a special name
// under one of `keys`, or the number followed by the level name.
// `keys()` gives the keys; they are made only when needed.
template <typename Keys>
std::u16string LevelPart(const NamingState& naming, int level, const DeviceCode& host,
                         Keys keys, int number) {
  std::u16string part;
  if (!naming.levelNames[level].empty() && HasCompleteRecord(naming, host)) {
    if (FindRecordName(naming, host, &part)) return part;
    for (const std::u16string& key : keys()) {
      if (FindSpecialName(naming, key, &part)) return part;
    }
    return Format("%d", number) + naming.levelNames[level];
  }
  return part;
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
  index = NamingIndex();
}

void ReadLevelNames(const char16_t* document, NamingState& naming) {
  ReadNameSlots(document, u"LEVELNAME", {u"ROOM", u"FLOOR", u"BUILD", u"AREA"},
                naming.levelNames);
}

void ReadSpecialNames(const char16_t* document, NamingState& naming) {
  ReadFreeChildren(document, u"SPECNAME",
                   [&](const std::u16string& key, const std::u16string& name) {
                     naming.specialNames.push_back(
                         {CutText(key, kSpecialLimit), CutText(name, kSpecialLimit)});
                   });
}

void ReadSuffixNames(const char16_t* document, NamingState& naming) {
  ReadNameSlots(document, u"SUFFIXNAME", {u"ROOM", u"FLOOR", u"BUILD", u"AREA", u"COMMAND"},
                naming.suffixNames);
}

void ReadSpecialSuffixes(const char16_t* document, NamingState& naming) {
  ReadFreeChildren(document, u"SPECSUFFIX",
                   [&](const std::u16string& key, const std::u16string& suffix) {
                     SpecialSuffix entry;
                     if (ParseDeviceNumber(key, &entry.code) == 0) return;
                     entry.suffix = CutText(suffix, kSpecialLimit);
                     naming.specialSuffixes.push_back(std::move(entry));
                   });
  ExchangeSortSmallKeys(naming.specialSuffixes,
                        [](const SpecialSuffix& entry) -> unsigned { return entry.code.type; });
}

void ReadNameChain(const char16_t* document, NamingState& naming) {
  std::u16string content;
  if (FindElement(document, u"NAMECHAIN", &content) == nullptr) return;
  // The document text is folded to upper case already.
  naming.nameChain = content != u"FALSE";
}

void BuildDeviceRecords(const GroupList& groups, NamingState& naming) {
  std::vector<std::vector<DeviceRecord>> buckets;
  std::array<int, 256> bucketOfType;
  bucketOfType.fill(-1);
  for (const DeviceGroup& group : groups.groups) {
    for (const DeviceEntry& device : group.devices) {
      DeviceRecord record;
      record.code = device.code;
      record.gateway = group.segment->gateway;
      record.mask = group.segment->mask;
      record.address = (record.gateway & record.mask) | device.hostOffset;
      record.name = device.name;
      int& at = bucketOfType[device.code.type];
      if (at < 0) {
        at = static_cast<int>(buckets.size());
        buckets.emplace_back();
      }
      buckets[at].push_back(std::move(record));
    }
  }
  EmitBuckets(buckets);

  // One bucket per type, so the keys differ and the sorted order is unique.
  std::sort(buckets.begin(), buckets.end(), [](const auto& a, const auto& b) {
    return a.front().code.type < b.front().code.type;
  });
  Diagnostic("after resort\r\n");
  EmitBuckets(buckets);

  naming.records.clear();
  naming.records.reserve(groups.total);
  for (auto& bucket : buckets) {
    SortBucket(bucket);
    for (auto& record : bucket) naming.records.push_back(std::move(record));
  }
  IndexNaming(naming);
}

bool FindRecordName(const NamingState& naming, const DeviceCode& code, std::u16string* name) {
  if (naming.index.recordCount == naming.records.size()) {
    const size_t at = Lookup(naming.index.firstNamedRecord, PackedCode(code), naming.records.size());
    if (at == naming.records.size()) return false;
    *name = naming.records[at].name;
    return true;
  }
  for (const DeviceRecord& record : naming.records) {
    if (record.code == code && !record.name.empty()) {
      *name = record.name;
      return true;
    }
  }
  return false;
}

bool HasCompleteRecord(const NamingState& naming, const DeviceCode& code) {
  const DeviceRecord* first = nullptr;
  if (naming.index.recordCount == naming.records.size()) {
    const size_t at = Lookup(naming.index.firstRecord, PackedCode(code), naming.records.size());
    if (at < naming.records.size()) first = &naming.records[at];
  } else {
    for (const DeviceRecord& record : naming.records) {
      if (record.code == code) {
        first = &record;
        break;
      }
    }
  }
  return first != nullptr && first->address != 0 && first->mask != 0 && first->gateway != 0;
}

bool FindSpecialName(const NamingState& naming, std::u16string_view key, std::u16string* name) {
  if (naming.index.specialNameCount == naming.specialNames.size()) {
    const auto found = naming.index.specialNameByKey.find(std::u16string(key));
    if (found == naming.index.specialNameByKey.end()) return false;
    *name = naming.specialNames[found->second].name;
    return true;
  }
  for (const SpecialName& entry : naming.specialNames) {
    if (entry.key == key) {
      *name = entry.name;
      return true;
    }
  }
  return false;
}

bool FindSpecialSuffix(const NamingState& naming, const DeviceCode& code,
                       std::u16string* suffix) {
  if (naming.index.specialSuffixCount == naming.specialSuffixes.size()) {
    // The first matching entry is the lowest position among the four kinds
    // of match.
    const NamingIndex& index = naming.index;
    const size_t none = naming.specialSuffixes.size();
    const size_t at = std::min(
        {Lookup(index.suffixByCode, PackedCode(code), none),
         Lookup(index.suffixByFloor, LevelKey(code.area, code.building, code.floor), none),
         Lookup(index.suffixByBuilding, LevelKey(code.area, code.building, 0), none),
         Lookup(index.suffixByArea, LevelKey(code.area, 0, 0), none)});
    if (at == none) return false;
    *suffix = naming.specialSuffixes[at].suffix;
    return true;
  }
  for (const SpecialSuffix& entry : naming.specialSuffixes) {
    const DeviceCode& e = entry.code;
    const bool matches =
        e == code ||
        (e.type == kTypeFloor && e.area == code.area && e.building == code.building &&
         e.floor == code.floor) ||
        (e.type == kTypeBuild && e.area == code.area && e.building == code.building) ||
        (e.type == kTypeArea && e.area == code.area);
    if (matches) {
      *suffix = entry.suffix;
      return true;
    }
  }
  return false;
}

std::u16string ComposeDeviceName(const DeviceCode& code, const NamingState& naming) {
  std::u16string name;
  std::u16string text;
  const bool commandOrManage = code.type == kTypeCommand || code.type == kTypeManage;

  if (!naming.nameChain && FindRecordName(naming, code, &text)) {
    name = text;
  } else if (commandOrManage) {
    // Chain on: an own name names this device alone; the suffix slots stay
    // untouched for the devices after it and for later runs.
    if (FindSpecialName(naming, DeviceCodeText(code), &text)) return CutText(text, kDeviceNameLimit);
    if (FindRecordName(naming, code, &text)) return CutText(text, kDeviceNameLimit);
    return CutText(naming.suffixNames[code.type], kDeviceNameLimit);
  } else {
    const int a = code.area;
    const int b = code.building;
    const int f = code.floor;
    name += CutText(LevelPart(naming, kTypeArea, {kTypeArea, code.area, 1, 1, 1},
                              [&] { return std::vector<std::u16string>{Format("A%02d", a)}; }, a),
                    kChainPartLimit);
    if (code.type != kTypeArea) {
      name += CutText(LevelPart(naming, kTypeBuild, {kTypeBuild, code.area, code.building, 1, 1},
                                [&] {
                                  return std::vector<std::u16string>{
                                      Format("B%02d", b), Format("B%02d", a) + Format("%02d", b)};
                                },
                                b),
                      kChainPartLimit);
      if (code.type != kTypeBuild) {
        name += CutText(
            LevelPart(naming, kTypeFloor, {kTypeFloor, code.area, code.building, code.floor, 1},
                      [&] {
                        return std::vector<std::u16string>{
                            Format("F%02d", f),
                            Format("F%02d", a) + Format("%02d", b) + Format("%02d", f)};
                      },
                      f),
            kChainPartLimit);
        if (code.type != kTypeFloor) {
          std::u16string room;
          if (!FindRecordName(naming, code, &room)) {
            const std::u16string key = Format("R%02d", a) + Format("%02d", b) + Format("%02d", f) +
                                       Format("%03d", code.room);
            if (!FindSpecialName(naming, key, &room)) room = Format("%03d", code.room);
          }
          name += CutText(room, kChainPartLimit);
        }
      }
    }
  }

  switch (code.type) {
    case kTypeRoom:
      if (FindSpecialSuffix(naming, code, &text)) {
        name += text;
      } else {
        name += naming.suffixNames[kTypeRoom];
      }
      break;
    case kTypeFloor:
    case kTypeBuild:
    case kTypeArea:
      name += naming.suffixNames[code.type];
      if (code.room == kHostStorageRoom) name += kStorageUnit;
      break;
    case kTypeCommand:
    case kTypeManage:
      if (FindSpecialName(naming, DeviceCodeText(code), &text)) {
        name = text;
      } else {
        name = naming.suffixNames[code.type];
      }
      break;
    default:
      break;
  }
  return CutText(name, kDeviceNameLimit);
}

}  // namespace tabrix
