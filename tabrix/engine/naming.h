// Device naming: the level and suffix names, special names and suffixes and
// the name chain read from the document, the device record table, and the
// display name of every device (for example 1区2栋3层005分机).
//
// NamingState is part of the engine state: level names, suffix names and the
// name chain live as long as the program (a document's settings stay for
// later runs); the tables are emptied at every run's start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tabrix/engine/engine_types.h"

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

struct DeviceRecord {
  DeviceCode code;
  uint32_t gateway = 0;
  uint32_t address = 0;  // (gateway AND mask) OR host offset
  uint32_t mask = 0;
  std::u16string name;   // own name, or empty
};

// Look-up tables over the tables of NamingState, built by BuildDeviceRecords.
// Each look-up uses them only while the indexed table still has the size it
// had when indexed (ClearTables drops them), else it searches linearly, so a
// caller that edits a table afterwards still gets the right answer.
struct NamingIndex {
  static constexpr size_t kNotIndexed = ~size_t{0};
  size_t specialNameCount = kNotIndexed;
  size_t specialSuffixCount = kNotIndexed;
  size_t recordCount = kNotIndexed;
  std::unordered_map<std::u16string, size_t> specialNameByKey;  // first entry of a key
  std::unordered_map<uint64_t, size_t> firstRecord;             // by PackedCode
  std::unordered_map<uint64_t, size_t> firstNamedRecord;        // first with an own name
  // First special suffix matching a whole code, and first FLOOR, BUILD and
  // AREA entry by the levels it matches (area, building, floor).
  std::unordered_map<uint64_t, size_t> suffixByCode;
  std::unordered_map<uint64_t, size_t> suffixByFloor;
  std::unordered_map<uint64_t, size_t> suffixByBuilding;
  std::unordered_map<uint64_t, size_t> suffixByArea;
};

struct NamingState {
  NamingState() { RestoreDefaults(); }
  // Default level and suffix names, name chain on, empty tables.
  void RestoreDefaults();
  void ClearTables();

  std::u16string levelNames[5];   // indexed by DeviceType 1..4
  std::u16string suffixNames[7];  // indexed by DeviceType 1..6
  bool nameChain = true;
  std::vector<SpecialName> specialNames;      // insertion order
  std::vector<SpecialSuffix> specialSuffixes; // sorted by type once read
  std::vector<DeviceRecord> records;          // grouped by type, sorted
  NamingIndex index;
};

// The settings readers, each over the whole document text.
void ReadLevelNames(const char16_t* document, NamingState& naming);
void ReadSpecialNames(const char16_t* document, NamingState& naming);
void ReadSuffixNames(const char16_t* document, NamingState& naming);
void ReadSpecialSuffixes(const char16_t* document, NamingState& naming);
void ReadNameChain(const char16_t* document, NamingState& naming);

// Fills the record table from groups that all have their segment, and
// indexes the record, special name and special suffix tables.
void BuildDeviceRecords(const GroupList& groups, NamingState& naming);

// The display name, at most kDeviceNameLimit characters.
std::u16string ComposeDeviceName(const DeviceCode& code, const NamingState& naming);

bool FindRecordName(const NamingState& naming, const DeviceCode& code, std::u16string* name);
bool HasCompleteRecord(const NamingState& naming, const DeviceCode& code);
bool FindSpecialName(const NamingState& naming, std::u16string_view key, std::u16string* name);
bool FindSpecialSuffix(const NamingState& naming, const DeviceCode& code,
                       std::u16string* suffix);

}  // namespace tabrix
