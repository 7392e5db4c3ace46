// What an engine run hands back as data, beside tabrix.txt and its
// diagnostic lines: the address plan it built (segments, free blocks,
// reserved addresses, groups and their devices) and, when it fails, where
// it stopped and why. For the Tabrix window's problems panel and the plan
// picture; nothing here is parsed from the diagnostic lines.
//
// Element indexes count the elements of one name in document order over
// the whole document (all root elements), from 0, as the engine reads them;
// for a document Tabrix wrote, MANUAL entry i is table row i.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tabrix/engine/engine_types.h"

namespace tabrix {

struct PlannedSegment {
  int32_t number = 0;
  uint32_t start = 0;
  uint32_t size = 0;
  uint32_t mask = 0;
  uint32_t gateway = 0;
  // The NETITEM that defined it, or -1 when it was carved from free space
  // for a group without one.
  int netItem = -1;
  std::vector<uint32_t> reserved;  // in the order reserved
};

struct FreeBlock {
  uint32_t start = 0;
  uint32_t size = 0;
};

struct PlannedDevice {
  DeviceCode code;
  uint32_t address = 0;
  std::u16string name;  // the display name written to tabrix.txt
  int manual = -1;      // index of its MANUAL entry; -1 for generated devices
};

struct PlannedGroup {
  int32_t number = 0;
  int segment = -1;  // index into EngineResult::segments
  std::vector<PlannedDevice> devices;  // in group order, as in tabrix.txt
};

enum class EngineFailureKind {
  kNone,
  kDocumentUnreadable,     // test.xml missing or unreadable
  kDocumentNotAFile,       // test.xml a folder, a FIFO, a device: not opened
  kNoRootElement,          // no TABRIX element: empty, cut short, not UTF-16LE
  kSegmentEndBelowStart,   // a NETITEM's NETEND below its NETSTART
  kSegmentsOverlap,        // two records of the address plan overlap
  kReservationNoSegment,   // IPRESERVED names no segment number
  kReservationInFreeSpace, // IPRESERVED names segment number 0
  kReservationOutside,     // IPRESERVED address outside its segment
  kManualNoSegment,        // MANUAL's IPID names no segment
  kManualOutsideSegment,   // MANUAL's IPADDR outside its segment
  kManualAddressTaken,     // MANUAL's IPADDR already used in its group
  kManualBadTermCode,      // MANUAL's TERMCODE not 10 characters
  kGroupNoRoom,            // a group's segment is too small
  kGroupNoFreeBlock,       // a group without segment finds no free block
  kNoHostOffsetLeft,       // numbering ran out of host offsets
  kTooManyDevices,         // the document generates too many devices
  kOutOfMemory,
  kDumpNotWritten,         // tabrix.txt could not be written
};

// Where a failed run stopped and why. Only the fields of its kind are set.
struct EngineFailure {
  EngineFailureKind kind = EngineFailureKind::kNone;
  int root = -1;       // index of the TABRIX element being read, when inside one
  int element = -1;    // index of the NETITEM, IPRESERVED or MANUAL at fault
  std::string field;   // its child at fault: "NETEND", "IPID", "IPADDR", "ADDR", "TERMCODE"
  int32_t segment = 0;       // the segment number concerned
  int32_t otherSegment = 0;  // overlap: the other one (0: free space)
  uint32_t rangeFirst = 0;   // overlap: the first and last shared address;
  uint32_t rangeLast = 0;    // reservations and MANUAL: the address at fault
  int group = -1;            // kGroupNoRoom, kGroupNoFreeBlock: index into groups
  uint32_t devices = 0;      // the group's device count
  uint32_t capacity = 0;     // kGroupNoRoom: the segment's capacity
  uint32_t needed = 0;       // kGroupNoRoom: what the capacity rule asks for
  std::string path;          // the document's kinds, kDumpNotWritten
  std::string reason;        // kDocumentUnreadable, kDumpNotWritten: "<path>: <reason>"
  // The MANUAL entries behind the failure, ascending: the faulty entry (and,
  // for kManualAddressTaken, the earlier one holding the address), or every
  // entry of the segments concerned. For a document Tabrix wrote these are
  // the table rows.
  std::vector<int> manuals;
};

struct EngineResult {
  bool succeeded = false;
  // The plan as it stood when the run ended (on failure: as far as it got).
  std::vector<PlannedSegment> segments;  // numbered segments, in address order
  std::vector<FreeBlock> freeBlocks;     // in address order
  std::vector<PlannedGroup> groups;      // in group order; devices only on success
  EngineFailure failure;
};

}  // namespace tabrix
