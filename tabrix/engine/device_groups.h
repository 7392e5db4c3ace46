// The device groups: the devices of a root element, read from MANUAL
// (fixed address), CLIENT, MANAGE and COMMAND elements and kept in one group
// per segment number.
//
// Group order is the order in which segment numbers first appear; inside a
// group, devices stay in insertion order. Both orders decide host numbering
// and the order of the table dump.
#pragma once

#include <cstdint>
#include <string_view>

#include "tabrix/engine/document_index.h"
#include "tabrix/engine/engine_types.h"

namespace tabrix {

struct NamingState;

// Splits a 10-character device number into its fields (each piece through
// the base-10 conversion, truncated to its field). Returns 0, leaving `code`
// unwritten, when the text is not exactly 10 characters long.
int ParseDeviceNumber(std::u16string_view text, DeviceCode* code);

// Appends `entry` to the group of `number` (created when missing). Returns
// 0, adding nothing, when that group already holds an equal DeviceCode.
int AddDevice(GroupList& groups, int32_t number, const DeviceEntry& entry);

// Linear over the group; ReadManualDevices keeps an index of its own.
int IsHostTaken(const GroupList& groups, int32_t number, uint32_t hostOffset);

// Reads the MANUAL elements of a root element's content against the segment
// list. Returns 1, or 0 at the first faulty element (with its GBK
// diagnostic line). Own names are views into the indexed text, which must
// outlive `groups`.
int ReadManualDevices(const DocumentIndex& index, const ElementSpan& root,
                      const SegmentList& segments, GroupList& groups);
// The same over a zero-terminated root content of its own.
int ReadManualDevices(const char16_t* root, const SegmentList& segments, GroupList& groups);

// Reads CLIENT, then MANAGE, then COMMAND elements. A named COMMAND adds a
// special name to `naming`. Beyond 1,048,576 generated devices it throws
// std::bad_alloc, which fails the run like memory running out.
void ReadGeneratedDevices(const DocumentIndex& index, const ElementSpan& root, GroupList& groups,
                          NamingState& naming);
void ReadGeneratedDevices(const char16_t* root, GroupList& groups, NamingState& naming);

}  // namespace tabrix
