#include "tabrix/engine/naming.h"

#include <cstdio>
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

std::u16string Format(const char* format, int value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return AsciiText(text);
}

uint32_t RecordSortKey(const DeviceCode& code) {
  return ((((uint32_t{code.building} << 8) | code.floor) << 16) | code.room);
}

void EmitBuckets(const std::vector<std::vector<DeviceRecord>>& buckets) {
  for (size_t i = 0; i < buckets.size(); ++i) {
    Diagnostic("index %d %x %d \n", static_cast<int>(i), buckets[i].front().code.type,
               static_cast<int>(buckets[i].size()));
  }
}

// A chain part with its level name: the host's own name, a special name
// under one of `keys`, or the number followed by the level name.
std::u16string LevelPart(const NamingState& naming, int level, const DeviceCode& host,
                         std::initializer_list<std::u16string> keys, int number) {
  std::u16string part;
  if (!naming.levelNames[level].empty() && HasCompleteRecord(naming, host)) {
    if (FindRecordName(naming, host, &part)) return part;
    for (const std::u16string& key : keys) {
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
  auto& table = naming.specialSuffixes;
  for (size_t i = 0; i + 1 < table.size(); ++i) {
    for (size_t j = i + 1; j < table.size(); ++j) {
      if (table[i].code.type > table[j].code.type) std::swap(table[i], table[j]);
    }
  }
}

void ReadNameChain(const char16_t* document, NamingState& naming) {
  std::u16string content;
  if (FindElement(document, u"NAMECHAIN", &content) == nullptr) return;
  // The document text is folded to upper case already.
  naming.nameChain = content != u"FALSE";
}

void BuildDeviceRecords(const GroupList& groups, NamingState& naming) {
  std::vector<std::vector<DeviceRecord>> buckets;
  for (const DeviceGroup& group : groups.groups) {
    for (const DeviceEntry& device : group.devices) {
      DeviceRecord record;
      record.code = device.code;
      record.gateway = group.segment->gateway;
      record.mask = group.segment->mask;
      record.address = (record.gateway & record.mask) | device.hostOffset;
      record.name = device.name;
      std::vector<DeviceRecord>* bucket = nullptr;
      for (auto& b : buckets) {
        if (b.front().code.type == device.code.type) {
          bucket = &b;
          break;
        }
      }
      if (bucket == nullptr) bucket = &buckets.emplace_back();
      bucket->push_back(std::move(record));
    }
  }
  EmitBuckets(buckets);

  for (size_t i = 0; i + 1 < buckets.size(); ++i) {
    for (size_t j = i + 1; j < buckets.size(); ++j) {
      if (buckets[i].front().code.type > buckets[j].front().code.type) {
        std::swap(buckets[i], buckets[j]);
      }
    }
  }
  Diagnostic("after resort\r\n");
  EmitBuckets(buckets);

  naming.records.clear();
  naming.records.reserve(groups.total);
  for (auto& bucket : buckets) {
    for (size_t i = 0; i + 1 < bucket.size(); ++i) {
      for (size_t j = i + 1; j < bucket.size(); ++j) {
        if (RecordSortKey(bucket[j].code) < RecordSortKey(bucket[i].code)) {
          std::swap(bucket[i], bucket[j]);
        }
      }
    }
    for (auto& record : bucket) naming.records.push_back(std::move(record));
  }
}

bool FindRecordName(const NamingState& naming, const DeviceCode& code, std::u16string* name) {
  for (const DeviceRecord& record : naming.records) {
    if (record.code == code && !record.name.empty()) {
      *name = record.name;
      return true;
    }
  }
  return false;
}

bool HasCompleteRecord(const NamingState& naming, const DeviceCode& code) {
  for (const DeviceRecord& record : naming.records) {
    if (record.code == code) {
      return record.address != 0 && record.mask != 0 && record.gateway != 0;
    }
  }
  return false;
}

bool FindSpecialName(const NamingState& naming, std::u16string_view key, std::u16string* name) {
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
                              {Format("A%02d", a)}, a),
                    kChainPartLimit);
    if (code.type != kTypeArea) {
      name += CutText(LevelPart(naming, kTypeBuild, {kTypeBuild, code.area, code.building, 1, 1},
                                {Format("B%02d", b), Format("B%02d", a) + Format("%02d", b)}, b),
                      kChainPartLimit);
      if (code.type != kTypeBuild) {
        name += CutText(
            LevelPart(naming, kTypeFloor, {kTypeFloor, code.area, code.building, code.floor, 1},
                      {Format("F%02d", f),
                       Format("F%02d", a) + Format("%02d", b) + Format("%02d", f)},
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
