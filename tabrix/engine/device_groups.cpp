#include "tabrix/engine/device_groups.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "tabrix/engine/diagnostics.h"
#include "tabrix/engine/document.h"
#include "tabrix/engine/naming.h"

namespace tabrix {
namespace {

constexpr size_t kDeviceNumberLength = 10;
constexpr std::array<size_t, 5> kPieceLengths = {1, 2, 2, 2, 3};

// The CLIENT values; they carry over from one CLIENT to the next.
struct ClientRanges {
  int32_t number = 1;
  int32_t ab = 1, ae = 1, bb = 1, be = 1, fb = 1, fe = 1, rb = 1, re = 1;
};

void StorePieces(const std::array<int32_t, 5>& pieces, DeviceCode* code) {
  code->type = static_cast<uint8_t>(pieces[0]);
  code->area = static_cast<uint8_t>(pieces[1]);
  code->building = static_cast<uint16_t>(pieces[2]);
  code->floor = static_cast<uint16_t>(pieces[3]);
  code->room = static_cast<uint16_t>(pieces[4]);
}

void ReadRangeValue(const char16_t* client, std::u16string_view name, int32_t* value) {
  std::u16string text;
  if (FindChildValue(client, name, kValueLimit, &text)) *value = ParseInteger(text);
}

bool Contains(const char16_t* container, std::u16string_view name) {
  std::u16string ignored;
  return FindElement(container, name, &ignored) != nullptr;
}

// Far beyond any installation (a CLIENT block gives at most 32,460 devices),
// yet a document may ask for billions with a few digits. Beyond this the run
// fails as one that asks for more than memory allows, instead of
// exhausting it.
constexpr int kMaxGeneratedDevices = 1 << 20;

void AddGenerated(GroupList& groups, int32_t number, int64_t type, int64_t area,
                  int64_t building, int64_t floor, int64_t room) {
  if (groups.total >= kMaxGeneratedDevices) {
    Diagnostic("too many devices, more than %d\r\n", kMaxGeneratedDevices);
    throw std::bad_alloc();
  }
  DeviceEntry entry;
  StorePieces({static_cast<int32_t>(type), static_cast<int32_t>(area),
               static_cast<int32_t>(building), static_cast<int32_t>(floor),
               static_cast<int32_t>(room)},
              &entry.code);
  AddDevice(groups, number, entry);
}

// The last value of a range worth visiting. A code keeps only the low 8 bits
// of the area and 16 of the other pieces, so from `width` values on every
// code repeats one made before, which AddDevice leaves out: stopping there
// gives the same groups as running to `last`.
int64_t RangeEnd(int64_t first, int64_t last, int64_t width) {
  return std::min(last, first + width - 1);
}

void ReadClient(const char16_t* client, ClientRanges& r, GroupList& groups) {
  ReadRangeValue(client, u"IPID", &r.number);
  ReadRangeValue(client, u"AB", &r.ab);
  ReadRangeValue(client, u"AE", &r.ae);
  ReadRangeValue(client, u"BB", &r.bb);
  ReadRangeValue(client, u"BE", &r.be);
  ReadRangeValue(client, u"FB", &r.fb);
  ReadRangeValue(client, u"FE", &r.fe);
  ReadRangeValue(client, u"RB", &r.rb);
  ReadRangeValue(client, u"RE", &r.re);
  const bool areaHost = Contains(client, u"AREAHOST");
  const bool buildHost = Contains(client, u"BUILDHOST");
  const bool floorHost = Contains(client, u"FLOORHOST");
  // 64-bit counters: a range may end at the largest 32-bit value.
  const int64_t ae = RangeEnd(r.ab, r.ae, 256);
  const int64_t be = RangeEnd(r.bb, r.be, 65536);
  const int64_t fe = RangeEnd(r.fb, r.fe, 65536);
  const int64_t re = RangeEnd(r.rb, r.re, 65536);
  for (int64_t a = r.ab; a <= ae; ++a) {
    if (areaHost) {
      AddGenerated(groups, r.number, kTypeArea, a, 1, 1, 1);
      AddGenerated(groups, r.number, kTypeArea, a, 1, 1, 2);
    }
    for (int64_t b = r.bb; b <= be; ++b) {
      if (buildHost) {
        AddGenerated(groups, r.number, kTypeBuild, a, b, 1, 1);
        AddGenerated(groups, r.number, kTypeBuild, a, b, 1, 2);
      }
      for (int64_t f = r.fb; f <= fe; ++f) {
        if (floorHost) {
          AddGenerated(groups, r.number, kTypeFloor, a, b, f, 1);
          AddGenerated(groups, r.number, kTypeFloor, a, b, f, 2);
        }
        for (int64_t room = r.rb; room <= re; ++room) {
          AddGenerated(groups, r.number, kTypeRoom, a, b, f, room);
        }
      }
    }
  }
}

// The group of `number`, through the index (rebuilt when out of step).
DeviceGroup* FindGroup(GroupList& groups, int32_t number) {
  if (groups.groupIndex.size() != groups.groups.size()) {
    groups.groupIndex.clear();
    // emplace keeps the first group of a number, as the linear search found it.
    for (size_t i = 0; i < groups.groups.size(); ++i) {
      groups.groupIndex.emplace(groups.groups[i].number, i);
    }
  }
  const auto found = groups.groupIndex.find(number);
  return found != groups.groupIndex.end() ? &groups.groups[found->second] : nullptr;
}

// The host offsets taken in each group, for the MANUAL elements' conflict
// check; offset 0 also stands for devices still to be numbered.
using TakenOffsets = std::unordered_map<int32_t, std::unordered_set<uint32_t>>;

TakenOffsets IndexTakenOffsets(const GroupList& groups) {
  TakenOffsets taken;
  for (const DeviceGroup& group : groups.groups) {
    auto& offsets = taken[group.number];
    for (const DeviceEntry& device : group.devices) offsets.insert(device.hostOffset);
  }
  return taken;
}

}  // namespace

std::u16string DeviceCodeText(const DeviceCode& code) {
  // "%d%02d%02d%02d%03d" without snprintf: the dump writes one per device.
  std::u16string text;
  auto append = [&](unsigned value, unsigned width) {
    char16_t digits[8];
    unsigned count = 0;
    do {
      digits[count++] = static_cast<char16_t>(u'0' + value % 10);
      value /= 10;
    } while (value != 0);
    for (unsigned pad = count; pad < width; ++pad) text.push_back(u'0');
    while (count > 0) text.push_back(digits[--count]);
  };
  append(code.type, 1);
  append(code.area, 2);
  append(code.building, 2);
  append(code.floor, 2);
  append(code.room, 3);
  return text;
}

int ParseDeviceNumber(std::u16string_view text, DeviceCode* code) {
  if (text.size() != kDeviceNumberLength) return 0;
  std::array<int32_t, 5> pieces{};
  size_t at = 0;
  for (size_t i = 0; i < kPieceLengths.size(); ++i) {
    pieces[i] = ParseInteger(text.substr(at, kPieceLengths[i]));
    at += kPieceLengths[i];
  }
  StorePieces(pieces, code);
  return 1;
}

int AddDevice(GroupList& groups, int32_t number, const DeviceEntry& entry) {
  DeviceGroup* group = FindGroup(groups, number);
  if (group != nullptr) {
    if (group->codeIndex.size() != group->devices.size()) {
      group->codeIndex.clear();
      for (const DeviceEntry& device : group->devices) group->codeIndex.insert(PackedCode(device.code));
    }
    if (!group->codeIndex.insert(PackedCode(entry.code)).second) return 0;
    group->devices.push_back(entry);
    ++groups.total;
    return 1;
  }
  DeviceGroup created;
  created.number = number;
  created.devices.push_back(entry);
  created.codeIndex.insert(PackedCode(entry.code));
  groups.groups.push_back(std::move(created));
  groups.groupIndex.emplace(number, groups.groups.size() - 1);
  ++groups.total;
  return 1;
}

int IsHostTaken(const GroupList& groups, int32_t number, uint32_t hostOffset) {
  for (const DeviceGroup& group : groups.groups) {
    if (group.number != number) continue;
    for (const DeviceEntry& device : group.devices) {
      if (device.hostOffset == hostOffset) return 1;
    }
  }
  return 0;
}

int ReadManualDevices(const char16_t* root, const SegmentList& segments, GroupList& groups) {
  std::array<const Segment*, 256> index{};
  for (const auto& segment : segments) {
    if (segment->number >= 0 && segment->number <= 255) index[segment->number] = segment.get();
  }

  std::optional<TakenOffsets> taken;  // built at the first MANUAL element
  std::u16string manual;
  std::u16string value;
  const char16_t* pos = root;
  while ((pos = FindElement(pos, u"MANUAL", &manual)) != nullptr) {
    DeviceEntry entry;
    value.clear();
    FindChildValue(manual.c_str(), u"IPID", kValueLimit, &value);
    const int32_t number = ParseInteger(value);
    value.clear();
    FindChildValue(manual.c_str(), u"IPADDR", kValueLimit, &value);
    const uint32_t address = ParseAddress(value);

    const Segment* segment = (number >= 0 && number <= 255) ? index[number] : nullptr;
    if (segment == nullptr) {
      DiagnosticGbk("指定的网段不存在\r\n");
      return 0;
    }
    if (address < segment->start || address > segment->start + segment->size - 1) {
      DiagnosticGbk("网址不在指定的网段内\r\n");
      return 0;
    }
    entry.hostOffset = address - segment->start;
    if (!taken.has_value()) taken = IndexTakenOffsets(groups);
    auto& offsets = (*taken)[number];
    if (offsets.count(entry.hostOffset) != 0) {
      DiagnosticGbk("IP指定冲突\r\n");
      return 0;
    }

    value.clear();
    FindChildValue(manual.c_str(), u"TERMCODE", kValueLimit, &value);
    if (value.size() != kDeviceNumberLength) {
      DiagnosticGbk("房号指定出错\r\n");
      return 0;
    }
    // The number is read as 8-bit text: the low byte of each character.
    std::u16string lowBytes;
    for (char16_t c : value) lowBytes.push_back(static_cast<char16_t>(c & 0xFF));
    ParseDeviceNumber(lowBytes, &entry.code);

    value.clear();
    if (FindChildValue(manual.c_str(), u"NAME", kValueLimit, &value) && !value.empty()) {
      entry.name = CutText(value, kEntryNameLimit);
    }
    if (AddDevice(groups, number, entry) == 1) offsets.insert(entry.hostOffset);
  }
  return 1;
}

void ReadGeneratedDevices(const char16_t* root, GroupList& groups, NamingState& naming) {
  ClientRanges ranges;
  std::u16string element;
  std::u16string value;
  const char16_t* pos = root;
  while ((pos = FindElement(pos, u"CLIENT", &element)) != nullptr) {
    ReadClient(element.c_str(), ranges, groups);
  }

  pos = root;
  while ((pos = FindElement(pos, u"MANAGE", &element)) != nullptr) {
    value.clear();
    FindChildValue(element.c_str(), u"IPID", kValueLimit, &value);
    const int32_t number = ParseInteger(value);
    value.clear();
    FindChildValue(element.c_str(), u"ID", kValueLimit, &value);
    AddGenerated(groups, number, kTypeManage, 1, 1, 1, ParseInteger(value));
  }

  pos = root;
  while ((pos = FindElement(pos, u"COMMAND", &element)) != nullptr) {
    value.clear();
    if (!FindChildValue(element.c_str(), u"IPID", kValueLimit, &value)) continue;
    const int32_t number = ParseInteger(value);
    value.clear();
    FindChildValue(element.c_str(), u"ID", kValueLimit, &value);
    const int32_t id = ParseInteger(value);
    AddGenerated(groups, number, kTypeCommand, 1, 1, 1, id);
    if (FindChildValue(element.c_str(), u"NAME", kValueLimit, &value)) {
      char key[16];
      std::snprintf(key, sizeof key, "5010101%03d", static_cast<uint16_t>(id));
      naming.specialNames.push_back({AsciiText(key), CutText(value, kSpecialLimit)});
    }
  }
}

}  // namespace tabrix
