#include "tabrix/engine/engine_run.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "common/platform/atomic_file.h"
#include "tabrix/engine/address_plan.h"
#include "tabrix/engine/bulk_arena.h"
#include "tabrix/engine/device_groups.h"
#include "tabrix/engine/document.h"
#include "tabrix/engine/document_index.h"
#include "tabrix/engine/naming.h"
#include "tabrix/engine/run_report.h"
#include "tabrix/engine/text_units.h"

namespace tabrix {
namespace {

constexpr char kDocumentFile[] = "test.xml";
constexpr char kDumpFile[] = "tabrix.txt";

// The program-wide engine state. Constructed with the program's static
// objects; its destructor runs ResetEngine's work at exit.
struct EngineState {
  std::recursive_mutex lock;
  std::u16string areaName;  // at most kAreaNameLimit; nothing reads it
  NamingState naming;
  SegmentList segments;  // one run only
};

EngineState& State() {
  static EngineState state;
  return state;
}

// The table dump in UTF-16LE, written straight into a buffer that goes to
// the file in large pieces (the file never holds a half-written dump: see
// common/platform/atomic_file.h).
class DumpWriter {
 public:
  // Each WriteDecimal asks for room for kDecimalDigitsLimit units.
  static constexpr size_t kDottedLimit = 4 * kDecimalDigitsLimit + 3;
  static constexpr size_t kLineTailLimit = 3 + kDottedLimit + 6 + 5 * kDecimalDigitsLimit + 2;

  explicit DumpWriter(common::AtomicFile& file) : m_file(file), m_buffer(kBufferBytes) {}

  // Room for `bytes` more bytes at the end of the buffer.
  void Reserve(size_t bytes) {
    if (m_used + bytes > m_buffer.size()) Flush();
    if (bytes > m_buffer.size()) m_buffer.resize(bytes);
  }
  void Ascii(std::string_view text) {
    Reserve(2 * text.size());
    char* out = m_buffer.data() + m_used;
    for (char c : text) {
      *out++ = c;
      *out++ = 0;
    }
    m_used += 2 * text.size();
  }
  // Callers Reserve first for the pieces below.
  void Wide(const char16_t* text, size_t size) {
    char* out = m_buffer.data() + m_used;
    if constexpr (std::endian::native == std::endian::little) {
      CopySmall(out, text, 2 * size);
    } else {
      for (size_t i = 0; i < size; ++i) {
        out[2 * i] = static_cast<char>(text[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(text[i] >> 8);
      }
    }
    m_used += 2 * size;
  }
  // "%d.%d.%d.%d", most significant byte first.
  void Dotted(uint32_t address) {
    char16_t text[kLineTailLimit];  // room for CopySmall's widest moves
    Wide(text, WriteDotted(address, text));
  }
  // The rest of a device's line after its name, with room for it reserved:
  // "ip " address " code " device number CR LF.
  void LineTail(uint32_t address, const DeviceCode& code) {
    char16_t text[kLineTailLimit];
    size_t n = 0;
    auto put = [&](std::u16string_view piece) {
      CopySmall(text + n, piece.data(), 2 * piece.size());
      n += piece.size();
    };
    put(u"ip ");
    n += WriteDotted(address, text + n);
    put(u" code ");
    // The written-out device number, "%d%02d%02d%02d%03d".
    n += WriteDecimal(code.type, 1, text + n);
    n += WriteDecimal(code.area, 2, text + n);
    n += WriteDecimal(code.building, 2, text + n);
    n += WriteDecimal(code.floor, 2, text + n);
    n += WriteDecimal(code.room, 3, text + n);
    put(u"\r\n");
    Wide(text, n);
  }
  bool Flush() {
    const bool ok = m_file.Write(m_buffer.data(), m_used);
    m_used = 0;
    return ok;
  }

 private:
  // Above the file's own buffer, so each piece goes straight to the file.
  static constexpr size_t kBufferBytes = 2 << 20;

  static size_t WriteDotted(uint32_t address, char16_t* out) {
    size_t n = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
      n += WriteDecimal((address >> shift) & 0xFF, 1, out + n);
      if (shift != 0) out[n++] = u'.';
    }
    return n;
  }

  common::AtomicFile& m_file;
  BulkVector<char> m_buffer;  // a huge page: one fault, not 512
  size_t m_used = 0;
};

std::string FormatCount(const char* format, int a, int b) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// The segments and free blocks of `segments`, and the groups without their
// devices, into `result`.
void CapturePlan(const SegmentList& segments, const GroupList& groups, EngineResult* result) {
  if (result == nullptr) return;
  result->segments.clear();
  result->freeBlocks.clear();
  std::vector<const Segment*> ordered;
  for (const auto& segment : segments) ordered.push_back(segment.get());
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Segment* a, const Segment* b) { return a->start < b->start; });
  for (const Segment* segment : ordered) {
    if (segment->number == 0) {
      result->freeBlocks.push_back({segment->start, segment->size});
      continue;
    }
    PlannedSegment planned;
    planned.number = segment->number;
    planned.start = segment->start;
    planned.size = segment->size;
    planned.mask = segment->mask;
    planned.gateway = segment->gateway;
    planned.netItem = segment->netItem;
    planned.reserved = segment->reserved;
    result->segments.push_back(std::move(planned));
  }
  // Position of each numbered segment in result->segments.
  std::vector<std::pair<const Segment*, int>> positions;
  for (const Segment* segment : ordered) {
    if (segment->number != 0) positions.emplace_back(segment, static_cast<int>(positions.size()));
  }
  std::sort(positions.begin(), positions.end());
  result->groups.clear();
  for (const DeviceGroup& group : groups.groups) {
    PlannedGroup planned;
    planned.number = group.number;
    const auto found = std::lower_bound(positions.begin(), positions.end(),
                                        std::make_pair(static_cast<const Segment*>(group.segment), -1));
    if (group.segment != nullptr && found != positions.end() && found->first == group.segment) {
      planned.segment = found->second;
    }
    result->groups.push_back(std::move(planned));
  }
}

// Why FindOrAllocateSegment found no segment for group `g`.
void NoteNoSegment(const SegmentList& segments, const GroupList& groups, size_t g) {
  const DeviceGroup& group = groups.groups[g];
  EngineFailure failure;
  failure.group = static_cast<int>(g);
  failure.segment = group.number;
  failure.devices = static_cast<uint32_t>(group.devices.size());
  failure.kind = EngineFailureKind::kGroupNoFreeBlock;
  for (const auto& segment : segments) {
    if (segment->number != group.number) continue;
    const uint64_t capacity = Capacity(*segment);
    failure.kind = EngineFailureKind::kGroupNoRoom;
    failure.capacity = static_cast<uint32_t>(capacity);
    failure.needed = static_cast<uint32_t>((2 * capacity) / 256 + segment->reserved.size() +
                                           group.devices.size() + 1);
    break;
  }
  NoteFailure(failure);
}

// One root element: segments, devices, and a segment for every group so far.
int ProcessRoot(const DocumentIndex& index, const ElementSpan& root, GroupList& groups,
                EngineState& state, EngineResult* result) {
  if (ReadSegments(index, root, state.segments) == 0) {
    CapturePlan(state.segments, groups, result);
    state.segments.clear();
    return 0;
  }
  if (ReadManualDevices(index, root, state.segments, groups) == 0) return 0;
  ReadGeneratedDevices(index, root, groups, state.naming);
  for (size_t g = 0; g < groups.groups.size(); ++g) {
    DeviceGroup& group = groups.groups[g];
    Segment* segment = FindOrAllocateSegment(state.segments, group.number,
                                             static_cast<uint32_t>(group.devices.size()));
    if (segment == nullptr) {
      NoteNoSegment(state.segments, groups, g);
      return 0;
    }
    if (NumberHosts(*segment, group) == 0) {
      EngineFailure failure;
      failure.kind = EngineFailureKind::kNoHostOffsetLeft;
      failure.group = static_cast<int>(g);
      failure.segment = group.number;
      failure.devices = static_cast<uint32_t>(group.devices.size());
      NoteFailure(failure);
      return 0;
    }
    group.segment = segment;
  }
  return 1;
}

int WriteDump(const GroupList& groups, EngineResult* result, bool withDevices);

// Copies every device's own name into `names`, in group order, and points
// the device at its copy, so that the groups no longer refer to the loaded
// document.
void MoveNamesOffDocument(GroupList& groups, BulkText& names) {
  size_t units = 0;
  for (const DeviceGroup& group : groups.groups) {
    for (const DeviceEntry& device : group.devices) units += device.name.size();
  }
  names.clear();
  names.reserve(units);
  for (const DeviceGroup& group : groups.groups) {
    for (const DeviceEntry& device : group.devices) names += device.name;
  }
  size_t at = 0;
  for (DeviceGroup& group : groups.groups) {
    for (DeviceEntry& device : group.devices) {
      const size_t length = device.name.size();
      device.name = std::u16string_view(names.data() + at, length);
      at += length;
    }
  }
}

// The MANUAL entries behind `failure` (see EngineFailure::manuals), found by
// reading the entries' IPID (and IPADDR) again over every root element.
void NoteManualsBehind(const DocumentIndex& index, EngineFailure& failure) {
  std::vector<int32_t> segments;
  bool sameAddress = false;
  switch (failure.kind) {
    case EngineFailureKind::kManualNoSegment:
    case EngineFailureKind::kManualOutsideSegment:
    case EngineFailureKind::kManualBadTermCode:
      failure.manuals = {failure.element};
      return;
    case EngineFailureKind::kManualAddressTaken:
      sameAddress = true;
      break;
    case EngineFailureKind::kSegmentsOverlap:
      segments = {failure.segment, failure.otherSegment};
      break;
    case EngineFailureKind::kSegmentEndBelowStart:
    case EngineFailureKind::kReservationOutside:
    case EngineFailureKind::kGroupNoRoom:
    case EngineFailureKind::kGroupNoFreeBlock:
    case EngineFailureKind::kNoHostOffsetLeft:
      segments = {failure.segment};
      break;
    default:
      return;
  }
  const ElementSpan whole = index.Whole();
  ElementSpan root;
  ElementSpan manual;
  std::u16string_view value;
  int entry = 0;
  size_t pos = 0;
  while (index.Find(ElementName::kTabrix, pos, whole.contentEnd, &root)) {
    pos = root.after;
    size_t at = root.contentBegin;
    while (index.Find(ElementName::kManual, at, root.contentEnd, &manual)) {
      at = manual.after;
      const int current = entry++;
      value = {};
      index.ChildValue(manual, ElementName::kIpid, kValueLimit, &value);
      const int32_t number = ParseInteger(value);
      if (sameAddress) {
        if (current > failure.element) break;
        value = {};
        index.ChildValue(manual, ElementName::kIpAddr, kValueLimit, &value);
        if (number == failure.segment && ParseAddress(value) == failure.rangeFirst)
          failure.manuals.push_back(current);
        continue;
      }
      // Free space (0) is no segment of a MANUAL entry.
      for (int32_t segment : segments) {
        if (segment != 0 && number == segment) {
          failure.manuals.push_back(current);
          break;
        }
      }
    }
  }
}

// Runs over the loaded document `text`, which it frees once every root is
// read: the records and the dump need only the device names, so the
// document and its index (about 280 MB for a million devices) are not held
// through the rest of the run.
int RunLocked(DocumentText& text, EngineState& state, RunReport& report, EngineResult* result,
              bool withDevices) {
  auto indexed = std::make_unique<DocumentIndex>(text.View());
  const DocumentIndex& index = *indexed;
  ResetEngine();
  ElementSpan element;
  const ElementSpan whole = index.Whole();
  if (index.FindIn(whole, ElementName::kAreaName, &element)) {
    state.areaName = CutText(index.Content(element), kAreaNameLimit);
  }
  ReadLevelNames(index, state.naming);
  ReadSpecialNames(index, state.naming);
  ReadSuffixNames(index, state.naming);
  ReadSpecialSuffixes(index, state.naming);
  ReadNameChain(index, state.naming);

  GroupList groups;
  int outcome = 1;
  size_t pos = 0;
  while (index.Find(ElementName::kTabrix, pos, whole.contentEnd, &element)) {
    pos = element.after;
    ++report.root;
    if (ProcessRoot(index, element, groups, state, result) == 0) {
      outcome = 0;
      break;
    }
  }
  // A document with nothing to plan (empty, only a byte-order mark, 8-bit
  // or UTF-8 text, cut before its first root closes) is a failure: a dump
  // without devices would replace a good one.
  if (report.root < 0) {
    EngineFailure failure;
    failure.kind = EngineFailureKind::kNoRootElement;
    failure.path = kDocumentFile;
    NoteFailure(failure);
    outcome = 0;
  }
  report.root = -1;
  if (outcome == 0) NoteManualsBehind(index, report.failure);
  if (!state.segments.empty() || outcome == 1) CapturePlan(state.segments, groups, result);
  if (outcome == 1) {
    BulkText names;
    MoveNamesOffDocument(groups, names);
    indexed.reset();
    text = DocumentText();
    BuildDeviceRecords(groups, state.naming);
    outcome = WriteDump(groups, result, withDevices);
  }
  state.segments.clear();
  return outcome;
}

RunReport* g_report = nullptr;

}  // namespace

RunReport* CurrentRunReport() { return g_report; }

ScopedRunReport::ScopedRunReport(RunReport* report) : m_previous(g_report) { g_report = report; }
ScopedRunReport::~ScopedRunReport() { g_report = m_previous; }

int NextElementIndex(int RunReport::*counter, int* local) {
  if (g_report != nullptr) return (g_report->*counter)++;
  return (*local)++;
}

void NoteFailure(const EngineFailure& failure) {
  if (g_report == nullptr || g_report->failure.kind != EngineFailureKind::kNone) return;
  g_report->failure = failure;
  g_report->failure.root = g_report->root;
}

namespace {

// GenerateConfigTable, filling `result` when given.
int Run(EngineResult* result, bool withDevices) {
  if (result != nullptr) *result = EngineResult();
  DocumentText text;
  size_t byteLength = 0;
  std::string reason;
  if (!LoadDocumentText(kDocumentFile, &text, &byteLength, &reason)) {
    if (result != nullptr) {
      result->failure.kind = IsNotAFile(kDocumentFile) ? EngineFailureKind::kDocumentNotAFile
                                                       : EngineFailureKind::kDocumentUnreadable;
      result->failure.path = kDocumentFile;
      result->failure.reason = reason;
    }
    return 0;
  }
  EngineState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  RunReport report;
  ScopedRunReport scope(&report);
  int outcome = 0;
  try {
    outcome = RunLocked(text, state, report, result, withDevices);
  } catch (const std::bad_alloc&) {
    // A document asking for more than memory allows fails the run.
    state.segments.clear();
    EngineFailure failure;
    failure.kind = EngineFailureKind::kOutOfMemory;
    NoteFailure(failure);  // kept only when nothing more precise was noted
    outcome = 0;
  }
  if (result != nullptr) {
    result->succeeded = outcome == 1;
    result->failure = outcome == 1 ? EngineFailure() : report.failure;
  }
  return outcome;
}

}  // namespace

int GenerateConfigTable() { return Run(nullptr, false); }

int RunEngine(EngineResult& result, EngineDetail detail) {
  return Run(&result, detail == EngineDetail::kWholePlan);
}


void ResetEngine() {
  EngineState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  state.naming.ClearTables();
  state.areaName.clear();
}

void RestoreEngineDefaults() {
  EngineState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  state.naming.RestoreDefaults();
  state.areaName.clear();
  state.segments.clear();
}

int WriteTableDump(const GroupList& groups) { return WriteDump(groups, nullptr, false); }

namespace {

int WriteDump(const GroupList& groups, EngineResult* result, bool withDevices) {
  EngineState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  common::AtomicFile file(kDumpFile);
  auto failed = [&] {
    EngineFailure failure;
    failure.kind = EngineFailureKind::kDumpNotWritten;
    failure.path = kDumpFile;
    failure.reason = file.Error();
    NoteFailure(failure);
    return 0;
  };
  if (!file.Open()) return failed();
  DumpWriter dump(file);
  dump.Reserve(2);
  dump.Wide(u"\uFEFF", 1);  // the byte-order mark, FF FE
  dump.Ascii(FormatCount("total %d lan area %d term\r\n",
                         static_cast<int>(groups.groups.size()), groups.total));
  NameComposer composer(state.naming);
  char16_t name[kDeviceNameLimit];
  for (size_t g = 0; g < groups.groups.size(); ++g) {
    const DeviceGroup& group = groups.groups[g];
    PlannedGroup* planned = result != nullptr && withDevices ? &result->groups[g] : nullptr;
    if (planned != nullptr) planned->devices.reserve(group.devices.size());
    dump.Ascii(FormatCount("\tseg %d lan area %d term mask\r\n", group.number,
                           static_cast<int>(group.devices.size())));
    const uint32_t gateway = group.segment != nullptr ? group.segment->gateway : 0;
    const uint32_t mask = group.segment != nullptr ? group.segment->mask : 0;
    const uint32_t start = group.segment != nullptr ? group.segment->start : 0;
    dump.Ascii("\tgateway ");
    dump.Reserve(64);
    dump.Dotted(gateway);
    dump.Ascii(" mask ");
    dump.Reserve(64);
    dump.Dotted(mask);
    dump.Ascii("\r\n");
    for (const DeviceEntry& device : group.devices) {
      const size_t length = composer.Compose(device, name);
      // name, "ip " address " code " number CR LF
      dump.Reserve(2 * (kDeviceNameLimit + DumpWriter::kLineTailLimit));
      dump.Wide(name, length);
      dump.LineTail(start + device.hostOffset, device.code);
      if (planned != nullptr) {
        planned->devices.push_back(
            {device.code, start + device.hostOffset, std::u16string(name, length), device.manual});
      }
    }
  }
  if (!dump.Flush() || !file.Commit()) return failed();
  return 1;
}

}  // namespace
}  // namespace tabrix
