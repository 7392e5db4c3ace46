/*
 * Builds and uses the list of address segments: numbered ones claimed by configuration or device
 * groups, and free blocks, which carry number 0. ReadSegments adds the NETITEM ranges, splits what
 * is free into aligned power-of-two blocks, and then applies the reservations, since a reservation
 * looks up a segment that must already be listed. FindOrAllocateSegment later finds or carves the
 * segment of a group, and NumberHosts gives the group's devices their offsets in it. A mask of 0
 * marks a free range that still has to be split. The list owns its records through pointers, so a
 * Segment reference survives sorting and appending, but not the erasing of its record.
 */
#include "tabrix/engine/address_plan.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tabrix/engine/diagnostics.h"
#include "tabrix/engine/document.h"
#include "tabrix/engine/run_report.h"

namespace tabrix {
namespace {

constexpr uint32_t kDefaultFreeStart = 0xC0A80000;  // 192.168.0.0
constexpr uint32_t kDefaultFreeSize = 65536;

std::unique_ptr<Segment> NewFreeBlock(uint32_t start, uint32_t size, uint32_t mask) {
  auto block = std::make_unique<Segment>();
  block->start = start;
  block->size = size;
  block->mask = mask;
  return block;
}

// The largest power of two dividing `value`; 0 counts as 2^32.
uint64_t LowestSetBit(uint32_t value) {
  // The 64-bit result is needed for this case, as 2^32 does not fit in 32 bits. Otherwise
  // 0xC0A80100 gives 0x100, so a block starting there can be aligned to at most 256 addresses.
  if (value == 0) return uint64_t{1} << 32;
  return value & (~value + 1);
}

// Orders the list by start exactly as an exchange sort (swap whenever a later
// record starts strictly lower) would. That sort is not stable, but where all
// starts differ there is only one sorted order, so any sort gives the same
// list; equal starts (empty segments) keep the exchange sort itself, which
// is cheap on the few lists that have them. An ordered list, the usual case,
// is left as it is, as the exchange sort would.
void SortByStart(SegmentList& list) {
  size_t firstOutOfOrder = list.size();
  for (size_t i = 1; i < list.size(); ++i) {
    if (list[i - 1]->start > list[i]->start) {
      firstOutOfOrder = i;
      break;
    }
  }
  if (firstOutOfOrder == list.size()) return;
  // Only the last out of order (a segment just added): moved into its place,
  // the order any sort gives when no two starts are equal.
  if (firstOutOfOrder + 1 == list.size()) {
    const uint32_t start = list.back()->start;
    const auto place = std::lower_bound(
        list.begin(), list.end() - 1, start,
        [](const std::unique_ptr<Segment>& segment, uint32_t value) { return segment->start < value; });
    bool equalStarts = place != list.end() - 1 && (*place)->start == start;
    // The records before the last are already in order, so equal starts among them can only be
    // neighbours.
    for (size_t i = 1; i + 1 < list.size() && !equalStarts; ++i) {
      equalStarts = list[i - 1]->start == list[i]->start;
    }
    if (!equalStarts) {
      // Starts 10, 30, 20 become 10, 20, 30: the last record moves to its place and those from
      // there on shift up by one.
      std::rotate(place, list.end() - 1, list.end());
      return;
    }
  }
  // Positions are sorted instead of records, so the list is still in its original order if equal
  // starts turn up and the exchange sort has to run on it.
  std::vector<size_t> order(list.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return list[a]->start < list[b]->start; });
  for (size_t i = 1; i < order.size(); ++i) {
    if (list[order[i - 1]]->start == list[order[i]]->start) {
      for (size_t x = 0; x + 1 < list.size(); ++x) {
        for (size_t y = x + 1; y < list.size(); ++y) {
          if (list[y]->start < list[x]->start) std::swap(list[x], list[y]);
        }
      }
      return;
    }
  }
  SegmentList sorted;
  sorted.reserve(list.size());
  for (size_t i : order) sorted.push_back(std::move(list[i]));
  list.swap(sorted);
}

// Records the first overlapping neighbours of a sorted list.
void NoteOverlap(const SegmentList& list, int itemIndex) {
  for (size_t i = 1; i < list.size(); ++i) {
    const Segment& before = *list[i - 1];
    const Segment& after = *list[i];
    if (after.start >= before.start + before.size) continue;
    EngineFailure failure;
    failure.kind = EngineFailureKind::kSegmentsOverlap;
    failure.element = itemIndex;
    failure.segment = before.number;
    failure.otherSegment = after.number;
    failure.rangeFirst = after.start;
    const uint64_t beforeEnd = uint64_t{before.start} + before.size;
    const uint64_t afterEnd = uint64_t{after.start} + after.size;
    failure.rangeLast = static_cast<uint32_t>(std::min(beforeEnd, afterEnd) - 1);
    NoteFailure(failure);
    return;
  }
}

}  // namespace

// Mask 0xFFFFFF00 gives 256. Mask 0 wraps to 0, so an unsplit free range never matches a block
// size in AllocateBlock.
uint32_t Capacity(const Segment& segment) { return ~segment.mask + 1; }

int ReadSegments(const char16_t* root, SegmentList& list) {
  const DocumentIndex index(root);
  return ReadSegments(index, index.Whole(), list);
}

// On a return of 0 the records added so far stay in the list.
int ReadSegments(const DocumentIndex& index, const ElementSpan& root, SegmentList& list) {
  ElementSpan item;
  std::u16string_view value;
  size_t pos = root.contentBegin;
  int localItems = 0;
  int localReservations = 0;
  while (index.Find(ElementName::kNetItem, pos, root.contentEnd, &item)) {
    pos = item.after;
    const int itemIndex = NextElementIndex(&RunReport::netItems, &localItems);
    // Cleared before each read whose result is ignored, because the variable still holds the text
    // of the previous read.
    value = {};
    index.ChildValue(item, ElementName::kNetStart, kValueLimit, &value);
    const uint32_t start = ParseAddress(value);
    value = {};
    index.ChildValue(item, ElementName::kNetEnd, kValueLimit, &value);
    const uint32_t end = ParseAddress(value);
    value = {};
    index.ChildValue(item, ElementName::kIpid, kValueLimit, &value);
    const int32_t number = ParseInteger(value);
    // Rejected before the unsigned subtraction below, which would turn it into a huge size. Equal
    // addresses pass and give an empty segment.
    if (end < start) {
      Diagnostic("end ipaddr is small than start\r\n");
      EngineFailure failure;
      failure.kind = EngineFailureKind::kSegmentEndBelowStart;
      failure.element = itemIndex;
      failure.field = "NETEND";
      failure.segment = number;
      failure.rangeFirst = start;
      failure.rangeLast = end;
      NoteFailure(failure);
      return 0;
    }
    // 0 means no gateway was given; FindOrAllocateSegment then fills in the segment's second
    // address.
    uint32_t gateway = 0;
    if (index.ChildValue(item, ElementName::kNetGw, kValueLimit, &value)) gateway = ParseAddress(value);
    Segment* added = nullptr;
    if (AddSegment(list, number, end - start, start, gateway, &added) == 0) {
      NoteOverlap(list, itemIndex);
      return 0;
    }
    if (added != nullptr) added->netItem = itemIndex;
  }

  if (list.empty()) AddSegment(list, 0, kDefaultFreeSize, kDefaultFreeStart, 0);

  // SplitFreeRange appends blocks; those are split already and need no visit.
  const size_t before = list.size();
  // Splitting waits until all items are read, so that neighbouring free ranges have been merged
  // and yield the largest aligned blocks.
  for (size_t i = 0; i < before; ++i) SplitFreeRange(list, *list[i]);

  ElementSpan reservation;
  pos = root.contentBegin;
  while (index.Find(ElementName::kIpReserved, pos, root.contentEnd, &reservation)) {
    pos = reservation.after;
    const int reservationIndex = NextElementIndex(&RunReport::reservations, &localReservations);
    value = {};
    index.ChildValue(reservation, ElementName::kAddr, kValueLimit, &value);
    const uint32_t address = ParseAddress(value);
    value = {};
    index.ChildValue(reservation, ElementName::kIpid, kValueLimit, &value);
    if (ReserveAddress(list, address, ParseInteger(value)) == 0) {
      // ReserveAddress notes the failure without knowing which element it came from, so the index
      // is added here.
      if (RunReport* report = CurrentRunReport()) report->failure.element = reservationIndex;
      return 0;
    }
  }

  // Puts the blocks appended by SplitFreeRange into address order.
  SortAndCheckOverlap(list);
  for (const auto& segment : list) {
    Diagnostic("Seg start %x size %d mask %x %d\n", segment->start,
               static_cast<int>(segment->size), segment->mask, segment->number);
  }
  return 1;
}

int AddSegment(SegmentList& list, int32_t number, uint32_t size, uint32_t start,
               uint32_t gateway, Segment** added) {
  if (number != 0) {
    // Free space must give way before the segment is appended, or the check at the end would
    // report the two as overlapping. Overlaps with other numbered segments are left for that check
    // to find.
    CarveFreeSpace(list, start, size);
    auto segment = std::make_unique<Segment>();
    segment->start = start;
    segment->size = size;
    segment->mask = ~size + 1;
    segment->gateway = gateway;
    segment->number = number;
    if (added != nullptr) *added = segment.get();
    list.push_back(std::move(segment));
  } else {
    MergeFreeRange(list, start, size);
  }
  return SortAndCheckOverlap(list);
}

// Grows the new range by absorbing free blocks that overlap or merely touch it, then appends the
// result. Numbered segments are passed over.
void MergeFreeRange(SegmentList& list, uint32_t start, uint32_t size) {
  uint32_t s = start;
  uint32_t n = size;
  size_t i = 0;
  while (i < list.size()) {
    Segment& block = *list[i];
    if (block.number != 0) {
      ++i;
      continue;
    }
    const uint32_t c = block.start;
    const uint32_t end = c + block.size;
    if (c <= s && s <= end) {
      if (s + n <= end) return;  // free already
      // Range 256 to 512 meeting block 0 to 256 becomes 0 to 512. The block is erased and the
      // index stays, as the next record has moved into its place.
      n = s + n - c;
      s = c;
      list.erase(list.begin() + i);
      continue;
    }
    if (s > end) {
      ++i;
      continue;
    }
    // Here s < c.
    if (s + n < c) {
      ++i;
      continue;
    }
    if (s + n <= end) {
      // The range ends inside the block or at its start, so the block is extended downwards: 256
      // to 512 joined to 512 to 768 gives start 256, size 512.
      block.start = s;
      block.size = end - s;
      return;
    }
    list.erase(list.begin() + i);  // the range covers the block
  }
  list.push_back(NewFreeBlock(s, n, 0));
}

// Cuts the range out of the first free block it meets and stops there. Changed blocks get mask 0,
// so that SplitFreeRange will align them anew.
void CarveFreeSpace(SegmentList& list, uint32_t start, uint32_t size) {
  const uint32_t s = start;
  const uint32_t n = size;
  for (size_t i = 0; i < list.size(); ++i) {
    Segment& block = *list[i];
    if (block.number != 0) continue;
    const uint32_t c = block.start;
    const uint32_t m = block.size;
    if (s == c) {
      if (n >= m) {
        list.erase(list.begin() + i);
      } else {
        block.start = s + n;
        block.size = m - n;
        block.mask = 0;
      }
      return;
    }
    if (c < s && s < c + m) {
      const uint32_t end = c + m;
      // Carving 256 to 512 out of 0 to 65536 leaves 0 to 256 here and appends 512 to 65536.
      // Nothing is appended when the range reaches the block's end.
      block.size = s - c;
      block.mask = 0;
      if (s + n < end) list.push_back(NewFreeBlock(s + n, end - (s + n), 0));
      return;
    }
    if (s < c && c < s + n) {
      if (s + n < c + m) {
        const uint32_t end = c + m;
        block.start = s + n;
        block.size = end - (s + n);
        block.mask = 0;
      } else {
        list.erase(list.begin() + i);
      }
      return;
    }
  }
}

void SplitFreeRange(SegmentList& list, Segment& record) {
  if (record.number != 0 || record.mask != 0) return;
  for (;;) {
    uint64_t a = LowestSetBit(record.start);
    while (a > record.size) a /= 2;
    if (a == record.size) {
      record.mask = ~static_cast<uint32_t>(a) + 1;
      return;
    }
    list.push_back(NewFreeBlock(record.start, static_cast<uint32_t>(a),
                             ~static_cast<uint32_t>(a) + 1));
    record.start += static_cast<uint32_t>(a);
    record.size -= static_cast<uint32_t>(a);
  }
}

// The list ends up sorted whatever the result, and callers use it for that alone. Each overlapping
// pair of neighbours gets its own diagnostic line.
int SortAndCheckOverlap(SegmentList& list) {
  SortByStart(list);
  int result = 1;
  for (size_t i = 1; i < list.size(); ++i) {
    if (list[i]->start < list[i - 1]->start + list[i - 1]->size) {
      Diagnostic("netaddr is overlap\r\n");
      result = 0;
    }
  }
  return result;
}

int ReserveAddress(SegmentList& list, uint32_t address, int32_t number) {
  SortAndCheckOverlap(list);
  Segment* found = nullptr;
  for (auto& segment : list) {
    if (segment->number == number) {
      found = segment.get();
      break;
    }
  }
  EngineFailure failure;
  failure.segment = number;
  failure.rangeFirst = address;
  failure.rangeLast = address;
  if (found == nullptr) {
    Diagnostic("dont find given ipid %d\r\n", number);
    failure.kind = EngineFailureKind::kReservationNoSegment;
    failure.field = "IPID";
    NoteFailure(failure);
    return 0;
  }
  // Free blocks carry number 0, so a reservation naming 0 can find one; it is refused with a
  // failure kind of its own.
  if (found->number == 0) {
    Diagnostic("resv ipid should not 0\r\n");
    failure.kind = EngineFailureKind::kReservationInFreeSpace;
    failure.field = "IPID";
    NoteFailure(failure);
    return 0;
  }
  if (address < found->start || address > found->start + found->size - 1) {
    Diagnostic("ip addr is not in give ipid\r\n");
    failure.kind = EngineFailureKind::kReservationOutside;
    failure.field = "ADDR";
    NoteFailure(failure);
    return 0;
  }
  found->reserved.push_back(address);
  return 1;
}

Segment* FindOrAllocateSegment(SegmentList& list, int32_t number, uint32_t count) {
  SortAndCheckOverlap(list);
  for (auto& segment : list) {
    if (segment->number != number) continue;
    const uint64_t capacity = Capacity(*segment);
    // Counts two unusable offsets per 256, the reservations, the devices and one gateway. With 256
    // addresses and no reservations, 253 devices fit and 254 do not.
    const uint64_t needed = (2 * capacity) / 256 + segment->reserved.size() + count + 1;
    if (capacity < needed) {
      Diagnostic("too much device in ip segment\r\n");
      return nullptr;
    }
    if (segment->gateway == 0) segment->gateway = segment->start + 1;
    return segment.get();
  }
  // Tries sizes from 256 to 32768, keeping 51 addresses spare plus two per 256. So 202 devices get
  // 256 addresses, 203 get 512, and more than 32460 get no segment.
  for (int k = 8; k <= 15; ++k) {
    const uint64_t blockSize = uint64_t{1} << k;
    if (uint64_t{count} + 51 + (uint64_t{1} << (k - 7)) < blockSize) {
      return AllocateBlock(list, number, static_cast<uint32_t>(blockSize));
    }
  }
  return nullptr;
}

Segment* AllocateBlock(SegmentList& list, int32_t number, uint32_t size) {
  // An exact fit is taken first and simply renumbered, which leaves larger blocks whole.
  for (auto& block : list) {
    if (block->number == 0 && Capacity(*block) == size) {
      block->number = number;
      block->gateway = block->start + 1;
      return block.get();
    }
  }
  for (size_t i = 0; i < list.size(); ++i) {
    Segment& block = *list[i];
    if (block.number != 0) continue;
    if (static_cast<int32_t>(Capacity(block)) <= static_cast<int32_t>(size)) continue;
    auto segment = std::make_unique<Segment>();
    segment->start = block.start;
    segment->size = size;
    segment->mask = ~size + 1;
    segment->gateway = block.start + 1;
    segment->number = number;
    // Taking 256 from a free block of 1024 at offset 0 leaves 768 at 256, which is split into 256
    // and 512. The mask must be 0 here, or SplitFreeRange would return at once.
    block.start += size;
    block.size -= size;
    block.mask = 0;
    Segment* result = segment.get();
    list.push_back(std::move(segment));
    SplitFreeRange(list, block);
    return result;
  }
  return nullptr;
}

int NumberHosts(const Segment& segment, DeviceGroup& group) {
  // The first and last offset of every 256 are never handed out. Those are
  // computed; the few other taken offsets are kept sorted, so a segment of
  // any size costs memory for its devices only.
  const uint64_t capacity = Capacity(segment);
  std::vector<uint32_t> taken;
  taken.reserve(group.devices.size() + segment.reserved.size() + 1);
  // A gateway or reservation outside the segment takes no host offset.
  const uint32_t gatewayOffset = segment.gateway - segment.start;
  if (gatewayOffset < capacity) taken.push_back(gatewayOffset);
  for (uint32_t address : segment.reserved) {
    const uint32_t offset = address - segment.start;
    if (offset < capacity) taken.push_back(offset);
  }
  // Offsets set beforehand are kept clear of. An offset of 0 means not yet numbered, and adding it
  // does no harm, since offset 0 is never handed out.
  for (const DeviceEntry& device : group.devices) {
    if (device.hostOffset < capacity) taken.push_back(device.hostOffset);
  }
  std::sort(taken.begin(), taken.end());
  size_t next = 0;  // first entry of `taken` not below the cursor
  // Must be called with offsets that never decrease, because the position in the sorted list only
  // moves forward. Duplicates in that list are stepped over together.
  auto isTaken = [&](uint64_t offset) {
    const uint64_t inBlock = offset % 256;
    if (inBlock == 0 || (capacity >= 256 && inBlock == 255)) return true;
    while (next < taken.size() && taken[next] < offset) ++next;
    return next < taken.size() && taken[next] == offset;
  };
  uint64_t cursor = 0;
  // With a gateway at offset 1 and a reservation at 3, three unnumbered devices get 2, 4 and 5. If
  // space runs out, devices already numbered keep their offsets.
  for (DeviceEntry& device : group.devices) {
    if (device.hostOffset != 0) continue;
    while (cursor < capacity && isTaken(cursor)) ++cursor;
    if (cursor >= capacity) {
      Diagnostic("this should not happened\r\n");
      return 0;
    }
    device.hostOffset = static_cast<uint32_t>(cursor);
    ++cursor;
  }
  return 1;
}

}  // namespace tabrix
