#include "tabrix/engine/device_groups.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "tabrix/engine/diagnostics.h"
#include "tabrix/engine/document.h"
#include "tabrix/engine/document_index.h"
#include "tabrix/engine/naming.h"
#include "tabrix/engine/run_report.h"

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

void ReadRangeValue(const DocumentIndex& index, const ElementSpan& client, ElementName name,
                    int32_t* value) {
  std::u16string_view text;
  if (index.ChildValue(client, name, kValueLimit, &text)) *value = ParseInteger(text);
}

// Far beyond any installation (a CLIENT block gives at most 32,460 devices),
// yet a document may ask for billions with a few digits. Beyond this the run
// fails as one that asks for more than memory allows, instead of
// exhausting it.
constexpr int kMaxGeneratedDevices = 1 << 20;

void CheckGeneratedCount(const GroupList& groups) {
  if (groups.total >= kMaxGeneratedDevices) {
    Diagnostic("too many devices, more than %d\r\n", kMaxGeneratedDevices);
    EngineFailure failure;
    failure.kind = EngineFailureKind::kTooManyDevices;
    failure.devices = static_cast<uint32_t>(groups.total);
    NoteFailure(failure);
    throw std::bad_alloc();
  }
}

DeviceEntry GeneratedEntry(int64_t type, int64_t area, int64_t building, int64_t floor,
                           int64_t room) {
  DeviceEntry entry;
  StorePieces({static_cast<int32_t>(type), static_cast<int32_t>(area),
               static_cast<int32_t>(building), static_cast<int32_t>(floor),
               static_cast<int32_t>(room)},
              &entry.code);
  return entry;
}

void AddGenerated(GroupList& groups, int32_t number, int64_t type, int64_t area,
                  int64_t building, int64_t floor, int64_t room) {
  CheckGeneratedCount(groups);
  AddDevice(groups, number, GeneratedEntry(type, area, building, floor, room));
}

// The last value of a range worth visiting. A code keeps only the low 8 bits
// of the area and 16 of the other pieces, so from `width` values on every
// code repeats one made before, which AddDevice leaves out: stopping there
// gives the same groups as running to `last`.
int64_t RangeEnd(int64_t first, int64_t last, int64_t width) {
  return std::min(last, first + width - 1);
}

void ReadClient(const DocumentIndex& index, const ElementSpan& client, ClientRanges& r,
                GroupList& groups);

// The group of `number`, through the index (rebuilt when out of step).
DeviceGroup* FindGroup(GroupList& groups, int32_t number) {
  const uint64_t key = static_cast<uint32_t>(number);
  if (groups.groupIndex.size() != groups.groups.size()) {
    groups.groupIndex.clear();
    // The first group of a number wins, as the linear search found it.
    for (size_t i = 0; i < groups.groups.size(); ++i) {
      bool added = false;
      size_t& at = groups.groupIndex.Insert(static_cast<uint32_t>(groups.groups[i].number), &added);
      if (added) at = i;
    }
  }
  const size_t* found = groups.groupIndex.Find(key);
  return found != nullptr ? &groups.groups[*found] : nullptr;
}

// The group of `number`, created (empty) when missing.
DeviceGroup& GroupOf(GroupList& groups, int32_t number) {
  if (DeviceGroup* group = FindGroup(groups, number)) return *group;
  groups.groups.emplace_back(number, groups.arena.get());
  bool added = false;
  groups.groupIndex.Insert(static_cast<uint32_t>(number), &added) = groups.groups.size() - 1;
  return groups.groups.back();
}

// Appends `entry` to `group` unless its code is there already.
bool AddToGroup(GroupList& groups, DeviceGroup& group, const DeviceEntry& entry) {
  if (group.codeIndex.size() != group.devices.size()) {
    group.codeIndex.clear();
    group.codeIndex.reserve(group.devices.size());
    for (const DeviceEntry& device : group.devices) group.codeIndex.insert(PackedCode(device.code));
  }
  if (!group.codeIndex.insert(PackedCode(entry.code))) return false;
  group.devices.push_back(entry);
  ++groups.total;
  return true;
}

void ReadClient(const DocumentIndex& index, const ElementSpan& client, ClientRanges& r,
                GroupList& groups) {
  ReadRangeValue(index, client, ElementName::kIpid, &r.number);
  ReadRangeValue(index, client, ElementName::kAb, &r.ab);
  ReadRangeValue(index, client, ElementName::kAe, &r.ae);
  ReadRangeValue(index, client, ElementName::kBb, &r.bb);
  ReadRangeValue(index, client, ElementName::kBe, &r.be);
  ReadRangeValue(index, client, ElementName::kFb, &r.fb);
  ReadRangeValue(index, client, ElementName::kFe, &r.fe);
  ReadRangeValue(index, client, ElementName::kRb, &r.rb);
  ReadRangeValue(index, client, ElementName::kRe, &r.re);
  const bool areaHost = index.Contains(client, ElementName::kAreaHost);
  const bool buildHost = index.Contains(client, ElementName::kBuildHost);
  const bool floorHost = index.Contains(client, ElementName::kFloorHost);
  // 64-bit counters: a range may end at the largest 32-bit value.
  const int64_t ae = RangeEnd(r.ab, r.ae, 256);
  const int64_t be = RangeEnd(r.bb, r.be, 65536);
  const int64_t fe = RangeEnd(r.fb, r.fe, 65536);
  const int64_t re = RangeEnd(r.rb, r.re, 65536);
  // The group is looked up once (AddDevice would per device); it is created
  // only by the first device actually generated, as AddDevice would.
  DeviceGroup* group = FindGroup(groups, r.number);
  // Room for the devices the ranges make (up to the run's limit), taken at
  // once: a vector and a code index doubling their way up to a client's
  // devices would touch about twice the memory.
  auto count = [](int64_t first, int64_t last) { return last >= first ? last - first + 1 : 0; };
  int64_t planned = count(r.rb, re) + (floorHost ? 2 : 0);
  planned = count(r.fb, fe) * planned + (buildHost ? 2 : 0);
  planned = count(r.bb, be) * std::min<int64_t>(planned, kMaxGeneratedDevices) + (areaHost ? 2 : 0);
  planned = count(r.ab, ae) * std::min<int64_t>(planned, kMaxGeneratedDevices);
  planned = std::min<int64_t>(planned, kMaxGeneratedDevices - groups.total + 1);
  bool reserved = false;
  // The ranges never make one code twice (each piece's range is cut to the
  // width it keeps, see RangeEnd), so into a group that was empty the codes
  // go without the duplicate check; AddToGroup rebuilds the group's code
  // index should anything be added to it later.
  const bool unchecked = group == nullptr || group->devices.empty();
  auto add = [&](int64_t type, int64_t a, int64_t b, int64_t f, int64_t room) {
    CheckGeneratedCount(groups);
    if (group == nullptr) group = &GroupOf(groups, r.number);
    if (!reserved && planned > 0) {
      reserved = true;
      const size_t wanted = group->devices.size() + static_cast<size_t>(planned);
      group->devices.reserve(wanted);
      if (!unchecked && group->codeIndex.size() == group->devices.size()) {
        group->codeIndex.reserve(wanted);
      }
    }
    if (unchecked) {
      group->devices.push_back(GeneratedEntry(type, a, b, f, room));
      ++groups.total;
    } else {
      AddToGroup(groups, *group, GeneratedEntry(type, a, b, f, room));
    }
  };
  for (int64_t a = r.ab; a <= ae; ++a) {
    if (areaHost) {
      add(kTypeArea, a, 1, 1, 1);
      add(kTypeArea, a, 1, 1, 2);
    }
    for (int64_t b = r.bb; b <= be; ++b) {
      if (buildHost) {
        add(kTypeBuild, a, b, 1, 1);
        add(kTypeBuild, a, b, 1, 2);
      }
      for (int64_t f = r.fb; f <= fe; ++f) {
        if (floorHost) {
          add(kTypeFloor, a, b, f, 1);
          add(kTypeFloor, a, b, f, 2);
        }
        for (int64_t room = r.rb; room <= re; ++room) add(kTypeRoom, a, b, f, room);
      }
    }
  }
}

// The host offsets taken in each group, for the MANUAL elements' conflict
// check, keyed by segment number and offset; offset 0 also stands for
// devices still to be numbered.
uint64_t TakenKey(int32_t number, uint32_t offset) {
  return (uint64_t{static_cast<uint32_t>(number)} << 32) | offset;
}

void IndexTakenOffsets(const GroupList& groups, FlatSet& taken) {
  taken.reserve(static_cast<size_t>(groups.total));
  for (const DeviceGroup& group : groups.groups) {
    for (const DeviceEntry& device : group.devices) taken.insert(TakenKey(group.number, device.hostOffset));
  }
}

// The index over a caller's zero-terminated text, for the entries that take one.
ElementSpan WholeOf(const DocumentIndex& index) { return index.Whole(); }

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
  if (group != nullptr) return AddToGroup(groups, *group, entry) ? 1 : 0;
  DeviceGroup& created = GroupOf(groups, number);
  return AddToGroup(groups, created, entry) ? 1 : 0;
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

int ReadManualDevices(const DocumentIndex& index, const ElementSpan& root,
                      const SegmentList& segments, GroupList& groups) {
  std::array<const Segment*, 256> byNumber{};
  for (const auto& segment : segments) {
    if (segment->number >= 0 && segment->number <= 255) byNumber[segment->number] = segment.get();
  }

  FlatSet taken;
  bool takenIndexed = false;  // at the first MANUAL element
  ElementSpan manual;
  std::u16string_view value;
  size_t pos = root.contentBegin;
  int localManuals = 0;
  while (index.Find(ElementName::kManual, pos, root.contentEnd, &manual)) {
    pos = manual.after;
    DeviceEntry entry;
    entry.manual = NextElementIndex(&RunReport::manuals, &localManuals);
    auto fail = [&](const char* utf8, EngineFailureKind kind, const char* field, int32_t number,
                    uint32_t address) {
      DiagnosticGbk(utf8);
      EngineFailure failure;
      failure.kind = kind;
      failure.element = entry.manual;
      failure.field = field;
      failure.segment = number;
      failure.rangeFirst = address;
      failure.rangeLast = address;
      NoteFailure(failure);
      return 0;
    };
    value = {};
    index.ChildValue(manual, ElementName::kIpid, kValueLimit, &value);
    const int32_t number = ParseInteger(value);
    value = {};
    index.ChildValue(manual, ElementName::kIpAddr, kValueLimit, &value);
    const uint32_t address = ParseAddress(value);

    const Segment* segment = (number >= 0 && number <= 255) ? byNumber[number] : nullptr;
    if (segment == nullptr) {
      return fail("指定的网段不存在\r\n", EngineFailureKind::kManualNoSegment, "IPID", number, address);
    }
    if (address < segment->start || address > segment->start + segment->size - 1) {
      return fail("网址不在指定的网段内\r\n", EngineFailureKind::kManualOutsideSegment, "IPADDR", number, address);
    }
    entry.hostOffset = address - segment->start;
    if (!takenIndexed) {
      IndexTakenOffsets(groups, taken);
      takenIndexed = true;
    }
    if (taken.contains(TakenKey(number, entry.hostOffset))) {
      return fail("IP指定冲突\r\n", EngineFailureKind::kManualAddressTaken, "IPADDR", number, address);
    }

    value = {};
    index.ChildValue(manual, ElementName::kTermCode, kValueLimit, &value);
    if (value.size() != kDeviceNumberLength) {
      return fail("房号指定出错\r\n", EngineFailureKind::kManualBadTermCode, "TERMCODE", number, address);
    }
    // The number is read as 8-bit text: the low byte of each character.
    char16_t lowBytes[kDeviceNumberLength];
    for (size_t i = 0; i < kDeviceNumberLength; ++i) {
      lowBytes[i] = static_cast<char16_t>(value[i] & 0xFF);
    }
    ParseDeviceNumber(std::u16string_view(lowBytes, kDeviceNumberLength), &entry.code);

    value = {};
    if (index.ChildValue(manual, ElementName::kName, kValueLimit, &value) && !value.empty()) {
      entry.name = value.substr(0, kEntryNameLimit);
    }
    if (AddDevice(groups, number, entry) == 1) taken.insert(TakenKey(number, entry.hostOffset));
  }
  return 1;
}

int ReadManualDevices(const char16_t* root, const SegmentList& segments, GroupList& groups) {
  const DocumentIndex index(root);
  return ReadManualDevices(index, WholeOf(index), segments, groups);
}

void ReadGeneratedDevices(const DocumentIndex& index, const ElementSpan& root, GroupList& groups,
                          NamingState& naming) {
  ClientRanges ranges;
  ElementSpan element;
  std::u16string_view value;
  size_t pos = root.contentBegin;
  while (index.Find(ElementName::kClient, pos, root.contentEnd, &element)) {
    pos = element.after;
    ReadClient(index, element, ranges, groups);
  }

  pos = root.contentBegin;
  while (index.Find(ElementName::kManage, pos, root.contentEnd, &element)) {
    pos = element.after;
    value = {};
    index.ChildValue(element, ElementName::kIpid, kValueLimit, &value);
    const int32_t number = ParseInteger(value);
    value = {};
    index.ChildValue(element, ElementName::kId, kValueLimit, &value);
    AddGenerated(groups, number, kTypeManage, 1, 1, 1, ParseInteger(value));
  }

  pos = root.contentBegin;
  while (index.Find(ElementName::kCommand, pos, root.contentEnd, &element)) {
    pos = element.after;
    value = {};
    if (!index.ChildValue(element, ElementName::kIpid, kValueLimit, &value)) continue;
    const int32_t number = ParseInteger(value);
    value = {};
    index.ChildValue(element, ElementName::kId, kValueLimit, &value);
    const int32_t id = ParseInteger(value);
    AddGenerated(groups, number, kTypeCommand, 1, 1, 1, id);
    if (index.ChildValue(element, ElementName::kName, kValueLimit, &value)) {
      char key[16];
      std::snprintf(key, sizeof key, "5010101%03d", static_cast<uint16_t>(id));
      naming.specialNames.push_back({AsciiText(key), CutText(value, kSpecialLimit)});
    }
  }
}

void ReadGeneratedDevices(const char16_t* root, GroupList& groups, NamingState& naming) {
  const DocumentIndex index(root);
  ReadGeneratedDevices(index, WholeOf(index), groups, naming);
}

}  // namespace tabrix
