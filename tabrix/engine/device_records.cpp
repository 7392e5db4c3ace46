#include "tabrix/engine/device_records.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <type_traits>
#include <utility>
#include <vector>

#include "tabrix/engine/diagnostics.h"
#include "tabrix/engine/name_overrides.h"

namespace tabrix {
namespace {

constexpr uint32_t kNone = NamingIndex::kNone;

uint32_t RecordSortKey(const DeviceCode& code) {
  return ((((uint32_t{code.building} << 8) | code.floor) << 16) | code.room);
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

}  // namespace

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

}  // namespace tabrix
