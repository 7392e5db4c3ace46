// The address plan: the segment list built from a root element's NETITEM and
// IPRESERVED elements, free blocks carved into aligned power-of-two blocks,
// the segment of every device group and the numbering of its hosts.
//
// Searches are linear over the segment list (a list holds one record per
// segment, a few hundred at most in a real installation); host numbering
// and sorting cost O(n log n). The order of records with equal starts is
// the one an exchange sort leaves, as the plan's output depends on it.
// All address arithmetic is unsigned 32-bit.
#pragma once

#include <cstdint>

#include "tabrix/engine/document_index.h"
#include "tabrix/engine/engine_types.h"

namespace tabrix {

// Two's complement of the mask: the number of addresses of an aligned block.
uint32_t Capacity(const Segment& segment);

// Adds the segments, the default free range when the list is still empty,
// and the reservations of one root element's content. Returns 1, or 0 on
// the first fault (with its diagnostic line).
int ReadSegments(const DocumentIndex& index, const ElementSpan& root, SegmentList& list);
// The same over a zero-terminated root content of its own.
int ReadSegments(const char16_t* root, SegmentList& list);

// Adds a numbered segment (carved out of free space) or, for number 0, free
// space. Returns 0 when the list then holds overlapping records.
// `added`, when given, receives the numbered segment appended.
int AddSegment(SegmentList& list, int32_t number, uint32_t size, uint32_t start,
               uint32_t gateway, Segment** added = nullptr);

void MergeFreeRange(SegmentList& list, uint32_t start, uint32_t size);
void CarveFreeSpace(SegmentList& list, uint32_t start, uint32_t size);
// Splits an unsplit free range into aligned blocks appended to `list`;
// `record` keeps the last piece. `record` must belong to `list`.
void SplitFreeRange(SegmentList& list, Segment& record);
int SortAndCheckOverlap(SegmentList& list);
int ReserveAddress(SegmentList& list, uint32_t address, int32_t number);

// The segment for a group of `count` devices: the numbered one, if it has
// room, else a new block carved from free space. nullptr when there is none.
Segment* FindOrAllocateSegment(SegmentList& list, int32_t number, uint32_t count);
Segment* AllocateBlock(SegmentList& list, int32_t number, uint32_t size);

// Gives every device of `group` without an offset the lowest free host
// offset of `segment`. Returns 1, or 0 (with "this should not happened")
// when a device finds no free offset; the numbering stops there.
int NumberHosts(const Segment& segment, DeviceGroup& group);

}  // namespace tabrix
