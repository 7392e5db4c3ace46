#include "tabrix/engine/engine_run.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "common/platform/atomic_file.h"
#include "tabrix/engine/address_plan.h"
#include "tabrix/engine/device_groups.h"
#include "tabrix/engine/document.h"
#include "tabrix/engine/document_index.h"
#include "tabrix/engine/naming.h"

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
      std::memcpy(out, text, 2 * size);
    } else {
      for (size_t i = 0; i < size; ++i) {
        out[2 * i] = static_cast<char>(text[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(text[i] >> 8);
      }
    }
    m_used += 2 * size;
  }
  void Unit(char c) {
    m_buffer[m_used++] = c;
    m_buffer[m_used++] = 0;
  }
  void Number(unsigned value, unsigned width) {
    char digits[12];
    unsigned count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    for (unsigned pad = count; pad < width; ++pad) Unit('0');
    while (count > 0) Unit(digits[--count]);
  }
  // "%d.%d.%d.%d", most significant byte first.
  void Dotted(uint32_t address) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      Number((address >> shift) & 0xFF, 1);
      if (shift != 0) Unit('.');
    }
  }
  // The written-out device number, "%d%02d%02d%02d%03d".
  void Code(const DeviceCode& code) {
    Number(code.type, 1);
    Number(code.area, 2);
    Number(code.building, 2);
    Number(code.floor, 2);
    Number(code.room, 3);
  }
  bool Flush() {
    const bool ok = m_file.Write(m_buffer.data(), m_used);
    m_used = 0;
    return ok;
  }

 private:
  // Above the file's own buffer, so each piece goes straight to the file.
  static constexpr size_t kBufferBytes = 2 << 20;
  common::AtomicFile& m_file;
  std::vector<char> m_buffer;
  size_t m_used = 0;
};

std::string FormatCount(const char* format, int a, int b) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// One root element: segments, devices, and a segment for every group so far.
int ProcessRoot(const DocumentIndex& index, const ElementSpan& root, GroupList& groups,
                EngineState& state) {
  if (ReadSegments(index, root, state.segments) == 0) {
    state.segments.clear();
    return 0;
  }
  if (ReadManualDevices(index, root, state.segments, groups) == 0) return 0;
  ReadGeneratedDevices(index, root, groups, state.naming);
  for (DeviceGroup& group : groups.groups) {
    Segment* segment = FindOrAllocateSegment(state.segments, group.number,
                                             static_cast<uint32_t>(group.devices.size()));
    if (segment == nullptr) return 0;
    if (NumberHosts(*segment, group) == 0) return 0;
    group.segment = segment;
  }
  return 1;
}

int RunLocked(const std::u16string& text, EngineState& state) {
  const DocumentIndex index(text);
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
  int result = 1;
  size_t pos = 0;
  while (index.Find(ElementName::kTabrix, pos, whole.contentEnd, &element)) {
    pos = element.after;
    if (ProcessRoot(index, element, groups, state) == 0) {
      result = 0;
      break;
    }
  }
  if (result == 1) {
    BuildDeviceRecords(groups, state.naming);
    result = WriteTableDump(groups);
  }
  state.segments.clear();
  return result;
}

}  // namespace

int GenerateConfigTable() {
  std::u16string text;
  size_t byteLength = 0;
  if (!LoadDocumentText(kDocumentFile, &text, &byteLength)) return 0;
  EngineState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  try {
    return RunLocked(text, state);
  } catch (const std::bad_alloc&) {
    // A document asking for more than memory allows fails the run.
    state.segments.clear();
    return 0;
  }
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

int WriteTableDump(const GroupList& groups) {
  EngineState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  common::AtomicFile file(kDumpFile);
  if (!file.Open()) return 0;
  DumpWriter dump(file);
  dump.Reserve(2);
  dump.Wide(u"\uFEFF", 1);  // the byte-order mark, FF FE
  dump.Ascii(FormatCount("total %d lan area %d term\r\n",
                         static_cast<int>(groups.groups.size()), groups.total));
  NameComposer composer(state.naming);
  char16_t name[kDeviceNameLimit];
  for (const DeviceGroup& group : groups.groups) {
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
      const size_t length = composer.Compose(device.code, name);
      // name, "ip " address " code " number CR LF
      dump.Reserve(2 * (kDeviceNameLimit + 3 + 15 + 6 + 16 + 2));
      dump.Wide(name, length);
      dump.Wide(u"ip ", 3);
      dump.Dotted(start + device.hostOffset);
      dump.Wide(u" code ", 6);
      dump.Code(device.code);
      dump.Wide(u"\r\n", 2);
    }
  }
  if (!dump.Flush()) return 0;
  return file.Commit() ? 1 : 0;
}

}  // namespace tabrix
