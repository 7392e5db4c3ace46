#include "tabrix/engine/device_groups.h"

#include <array>
#include <cstdio>
#include <string>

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

void AddGenerated(GroupList& groups, int32_t number, int64_t type, int64_t area,
                  int64_t building, int64_t floor, int64_t room) {
  DeviceEntry entry;
  StorePieces({static_cast<int32_t>(type), static_cast<int32_t>(area),
               static_cast<int32_t>(building), static_cast<int32_t>(floor),
               static_cast<int32_t>(room)},
              &entry.code);
  AddDevice(groups, number, entry);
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
  for (int64_t a = r.ab; a <= r.ae; ++a) {
    if (areaHost) {
      AddGenerated(groups, r.number, kTypeArea, a, 1, 1, 1);
      AddGenerated(groups, r.number, kTypeArea, a, 1, 1, 2);
    }
    for (int64_t b = r.bb; b <= r.be; ++b) {
      if (buildHost) {
        AddGenerated(groups, r.number, kTypeBuild, a, b, 1, 1);
        AddGenerated(groups, r.number, kTypeBuild, a, b, 1, 2);
      }
      for (int64_t f = r.fb; f <= r.fe; ++f) {
        if (floorHost) {
          AddGenerated(groups, r.number, kTypeFloor, a, b, f, 1);
          AddGenerated(groups, r.number, kTypeFloor, a, b, f, 2);
        }
        for (int64_t room = r.rb; room <= r.re; ++room) {
          AddGenerated(groups, r.number, kTypeRoom, a, b, f, room);
        }
      }
    }
  }
}

}  // namespace

std::u16string DeviceCodeText(const DeviceCode& code) {
  char text[32];
  std::snprintf(text, sizeof text, "%d%02d%02d%02d%03d", code.type, code.area, code.building,
                code.floor, code.room);
  return AsciiText(text);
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
  for (DeviceGroup& group : groups.groups) {
    if (group.number != number) continue;
    for (const DeviceEntry& device : group.devices) {
      if (device.code == entry.code) return 0;
    }
    group.devices.push_back(entry);
    ++groups.total;
    return 1;
  }
  DeviceGroup group;
  group.number = number;
  group.devices.push_back(entry);
  groups.groups.push_back(std::move(group));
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
    if (IsHostTaken(groups, number, entry.hostOffset)) {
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
    AddDevice(groups, number, entry);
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
