// The engine's naming state: the level and suffix names, special names and
// suffixes and the name chain read from the document, the device record
// table, and the look-up tables over them.
//
// NamingState is part of the engine state: level names, suffix names and the
// name chain live as long as the program (a document's settings stay for
// later runs); the tables are emptied at every run's start.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/engine/bulk_arena.h"
#include "tabrix/engine/engine_types.h"
#include "tabrix/engine/flat_table.h"

namespace tabrix {

inline constexpr size_t kChainPartLimit = 33;
inline constexpr size_t kDeviceNameLimit = 129;

struct SpecialName {
  std::u16string key;   // at most kSpecialLimit
  std::u16string name;  // at most kSpecialLimit
};

struct SpecialSuffix {
  DeviceCode code;
  std::u16string suffix;  // at most kSpecialLimit
};

// A device record's own name is kept in NamingState::recordNames, one text
// for all records, so the table holds no string per record.
struct DeviceRecord {
  DeviceCode code;
  uint32_t gateway = 0;
  uint32_t address = 0;  // (gateway AND mask) OR host offset
  uint32_t mask = 0;
  uint32_t nameAt = 0;      // own name: recordNames[nameAt, nameAt + nameLength)
  uint32_t nameLength = 0;  // 0: no own name
};

// Look-up tables over the tables of NamingState, built by BuildDeviceRecords.
// Each look-up uses them only while the indexed table still has the size it
// had when indexed (ClearTables drops them), else it searches linearly, so a
// caller that edits a table afterwards still gets the right answer.
struct NamingIndex {
  static constexpr size_t kNotIndexed = ~size_t{0};
  static constexpr uint32_t kNone = ~uint32_t{0};
  size_t specialNameCount = kNotIndexed;
  size_t specialSuffixCount = kNotIndexed;
  size_t recordCount = kNotIndexed;
  // Hash of a special name's key to the first entry with that hash.
  FlatTable<uint32_t> specialNameByHash;
  // The first characters of the special names' keys below U+0080, and
  // whether any key is empty or starts otherwise: a name composed for every
  // room need not build its key when no key can match it.
  std::bitset<128> specialNameFirst;
  bool specialNameFirstOther = false;
  // By PackedCode: the first record of a code, and the first with an own
  // name; for every code but the rooms', which are looked up in the sorted
  // table itself.
  struct Records {
    uint32_t first = kNone;
    uint32_t firstNamed = kNone;
  };
  FlatTable<Records> records;
  // No code is shared by two records of which one has an own name: then a
  // device's own name (or none) is the first own name of its code.
  bool ownNamesUnshared = false;
  // First special suffix matching a whole code, and first FLOOR, BUILD and
  // AREA entry by the levels it matches (area, building, floor).
  FlatTable<uint32_t> suffixByCode;
  FlatTable<uint32_t> suffixByFloor;
  FlatTable<uint32_t> suffixByBuilding;
  FlatTable<uint32_t> suffixByArea;
  bool roomSuffixes = false;  // any entry of type ROOM (matched by whole code)
};

struct NamingState {
  NamingState() { RestoreDefaults(); }
  // Default level and suffix names, name chain on, empty tables.
  void RestoreDefaults();
  void ClearTables();
  std::u16string_view RecordName(const DeviceRecord& record) const {
    return std::u16string_view(recordNames).substr(record.nameAt, record.nameLength);
  }

  std::u16string levelNames[5];   // indexed by DeviceType 1..4
  std::u16string suffixNames[7];  // indexed by DeviceType 1..6
  bool nameChain = true;
  std::vector<SpecialName> specialNames;      // insertion order
  std::vector<SpecialSuffix> specialSuffixes; // sorted by type once read
  BulkVector<DeviceRecord> records;           // grouped by type, sorted
  BulkText recordNames;                       // the records' own names
  NamingIndex index;
};

// The key of the level look-up tables: an area, building and floor (0 for a
// level above).
inline uint64_t LevelKey(uint64_t area, uint64_t building, uint64_t floor) {
  return (area << 32) | (building << 16) | floor;
}

}  // namespace tabrix
