// Special names (a name for a key such as "B0102" or a whole device number)
// and special suffixes (a suffix for a device, or for every device of a
// floor, building or area), looked up as the naming rules ask: the first
// matching entry wins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tabrix/engine/naming_state.h"

namespace tabrix {

// Indexes the special name and special suffix tables as they stand.
void IndexSpecialTables(NamingState& naming);

bool FindSpecialName(const NamingState& naming, std::u16string_view key, std::u16string* name);
bool FindSpecialSuffix(const NamingState& naming, const DeviceCode& code,
                       std::u16string* suffix);

// The same as views into the state's tables.
bool SpecialNameView(const NamingState& naming, std::u16string_view key, std::u16string_view* name);
bool SpecialSuffixView(const NamingState& naming, const DeviceCode& code,
                       std::u16string_view* suffix);
// False only when no special name's key starts with `first` (an ASCII
// character).
bool SpecialNameMayStartWith(const NamingState& naming, char first);

// For an indexed suffix table: the position of the first entry matching
// `code` as a whole (SuffixOfCode) or by its floor, building or area
// (LevelSuffix), or NamingIndex::kNone.
uint32_t SuffixOfCode(const NamingIndex& index, const DeviceCode& code);
uint32_t LevelSuffix(const NamingIndex& index, const DeviceCode& code);

}  // namespace tabrix
