// The device record table: one record per device of a run's groups (its
// code, address, mask, gateway and own name), grouped by type and sorted as
// the naming rules need, and the look-ups the names are composed from.
#pragma once

#include <string>
#include <string_view>

#include "tabrix/engine/naming_state.h"

namespace tabrix {

// Fills the record table from groups that all have their segment, and
// indexes the record, special name and special suffix tables.
void BuildDeviceRecords(const GroupList& groups, NamingState& naming);

// The own name of the first record of `code` that has one.
bool FindRecordName(const NamingState& naming, const DeviceCode& code, std::u16string* name);
// The same as a view into the state's record names.
bool RecordNameView(const NamingState& naming, const DeviceCode& code, std::u16string_view* name);
// Whether the first record of `code` has an address, a mask and a gateway.
bool HasCompleteRecord(const NamingState& naming, const DeviceCode& code);

}  // namespace tabrix
