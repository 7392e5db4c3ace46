// The records the configuration-table engine builds during one run: the
// segments of the address plan and the device groups.
//
// A SegmentList owns its records through unique_ptr so that a group can keep
// a plain pointer to its segment while the list is reordered or grows; only
// free blocks are ever removed, and every group gets its segment again after
// the last list change of a root element.
//
// A GroupList keeps its groups' devices and code indexes in its own
// BulkArena (bulk_arena.h): a group made by the functions of
// device_groups.h draws from it, so a list is moved into a new one, never
// copied or assigned.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/engine/bulk_arena.h"
#include "tabrix/engine/flat_table.h"

namespace tabrix {

// One numbered network segment, or a block of free address space (number 0).
// Addresses are host-order values: the first octet is the most significant.
struct Segment {
  uint32_t start = 0;
  uint32_t size = 0;
  // Two's complement of the block size; 0 for a free range not yet split.
  uint32_t mask = 0;
  uint32_t gateway = 0;  // 0: none given yet
  int32_t number = 0;
  std::vector<uint32_t> reserved;  // in the order reserved
  int netItem = -1;  // index of the NETITEM that defined it; -1: carved from free space
};

using SegmentList = std::vector<std::unique_ptr<Segment>>;

// The parsed 10-digit device number T AA BB FF RRR.
struct DeviceCode {
  uint8_t type = 0;
  uint8_t area = 0;
  uint16_t building = 0;
  uint16_t floor = 0;
  uint16_t room = 0;

  friend bool operator==(const DeviceCode&, const DeviceCode&) = default;
};

// Device types, the first digit of a device number.
enum DeviceType : uint8_t {
  kTypeRoom = 1,
  kTypeFloor = 2,
  kTypeBuild = 3,
  kTypeArea = 4,
  kTypeCommand = 5,
  kTypeManage = 6,
};

struct DeviceEntry {
  DeviceCode code;
  // Address minus segment start; 0 until numbered. Wide enough for any
  // segment, so large segments never wrap.
  uint32_t hostOffset = 0;
  // At most kEntryNameLimit; empty: no own name. A view into the document
  // text the entry was read from, which outlives the run's groups.
  std::u16string_view name;
  int32_t manual = -1;  // index of its MANUAL element in the run; -1: generated
};

inline constexpr size_t kEntryNameLimit = 63;

struct DeviceGroup {
  DeviceGroup() = default;
  // Devices and code index drawn from `arena` (nullptr: the heap).
  DeviceGroup(int32_t groupNumber, BulkArena* arena)
      : number(groupNumber), devices(BulkAllocator<DeviceEntry>(arena)), codeIndex(arena) {}

  int32_t number = 0;
  BulkVector<DeviceEntry> devices;  // insertion order
  Segment* segment = nullptr;       // owned by the SegmentList of the run
  // PackedCode of every device, for AddDevice's duplicate check. AddDevice
  // rebuilds it whenever its size is out of step with `devices` (a caller
  // that fills `devices` directly), so it can never answer wrongly.
  FlatSet codeIndex;
};

struct GroupList {
  GroupList() = default;
  GroupList(GroupList&&) = default;
  // Assigning would free the arena before the groups drawn from it.
  GroupList& operator=(GroupList&&) = delete;

  // First member: dies after the groups that draw from it.
  std::unique_ptr<BulkArena> arena = std::make_unique<BulkArena>();
  int total = 0;
  std::vector<DeviceGroup> groups;  // order of creation
  // Segment number to position in `groups`; rebuilt like DeviceGroup::codeIndex.
  FlatTable<size_t> groupIndex;
};

// The written-out device number, "%d%02d%02d%02d%03d".
std::u16string DeviceCodeText(const DeviceCode& code);

// The whole code as one key: equal codes give equal keys and no others.
inline uint64_t PackedCode(const DeviceCode& code) {
  return (uint64_t{code.type} << 56) | (uint64_t{code.area} << 48) |
         (uint64_t{code.building} << 32) | (uint64_t{code.floor} << 16) | code.room;
}

}  // namespace tabrix
