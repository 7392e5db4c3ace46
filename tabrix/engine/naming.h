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
};

// The settings readers, each over the whole document text.
void ReadLevelNames(const char16_t* document, NamingState& naming);
void ReadSpecialNames(const char16_t* document, NamingState& naming);
void ReadSuffixNames(const char16_t* document, NamingState& naming);
void ReadSpecialSuffixes(const char16_t* document, NamingState& naming);
void ReadNameChain(const char16_t* document, NamingState& naming);

// Fills the record table from groups that all have their segment.
void BuildDeviceRecords(const GroupList& groups, NamingState& naming);

// The display name, at most kDeviceNameLimit characters.
std::u16string ComposeDeviceName(const DeviceCode& code, const NamingState& naming);

bool FindRecordName(const NamingState& naming, const DeviceCode& code, std::u16string* name);
bool HasCompleteRecord(const NamingState& naming, const DeviceCode& code);
bool FindSpecialName(const NamingState& naming, std::u16string_view key, std::u16string* name);
bool FindSpecialSuffix(const NamingState& naming, const DeviceCode& code,
                       std::u16string* suffix);

}  // namespace tabrix
