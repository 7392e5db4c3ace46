/*
 * Runs the reference engine once from test.xml to tabrix.txt. The document's naming settings are
 * read first, then each TABRIX element adds devices to a shared list of groups and ties every
 * group to a segment; only when all elements succeed are the records built and the plan written.
 * Settings and segments live in one program-wide state behind a lock, which the run holds from the
 * first reset to the end. The groups point at their segments, so the segments are cleared only
 * after the plan is out.
 */
#include "tests/tabrix/engine/reference/engine_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <new>
#include <string>

#include "tests/tabrix/engine/reference/address_plan.h"
#include "tests/tabrix/engine/reference/device_groups.h"
#include "tests/tabrix/engine/reference/document.h"
#include "tests/tabrix/engine/reference/naming.h"

namespace tabrix_reference {
namespace {

constexpr char kDocumentFile[] = "test.xml";
constexpr char kDumpFile[] = "tabrix.txt";

// The program-wide engine state. Constructed with the program's static
// objects; its destructor runs ResetEngine's work at exit.
struct EngineState {
  // Recursive because a run holds it while ResetEngine and WriteTableDump take it again on the
  // same thread; a plain mutex would deadlock there.
  std::recursive_mutex lock;
  std::u16string areaName;  // at most kAreaNameLimit; nothing reads it
  NamingState naming;
  SegmentList segments;  // one run only
};

// The function-local static is built on the first call, and once only even when threads arrive
// together.
EngineState& State() {
  static EngineState state;
  return state;
}

// The highest byte comes first: 0xC0A80101 gives 192.168.1.1. The longest result has 15
// characters, which fits the buffer.
std::u16string DottedText(uint32_t address) {
  char text[20];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF,
                (address >> 8) & 0xFF, address & 0xFF);
  return AsciiText(text);
}

// The format must take exactly two ints; output beyond 95 characters is cut.
std::u16string FormatCount(const char* format, int a, int b) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b);
  return AsciiText(text);
}

void AppendUtf16Le(std::string& bytes, std::u16string_view text) {
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
}

// Writes `bytes` to `path` through a temporary file in the same folder, so
// an older file stays whole until the new one is complete.
bool ReplaceFile(const std::string& path, const std::string& bytes) {
  // The process id keeps two processes from sharing a temporary name; within one process the
  // engine lock, held by the caller, does that.
  const std::string temporary = path + "." + std::to_string(getpid()) + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t written = 0;
  bool ok = true;
  // write may take fewer bytes than offered, so the rest is offered again from where it stopped.
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      ok = false;
      break;
    }
    written += static_cast<size_t>(n);
  }
  // close can report a write error that came late, so it is checked before the rename puts the new
  // file in place.
  if (close(fd) != 0) ok = false;
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

// One root element: segments, devices, and a segment for every group so far.
int ProcessRoot(const char16_t* root, GroupList& groups, EngineState& state) {
  if (ReadSegments(root, state.segments) == 0) {
    state.segments.clear();
    return 0;
  }
  if (ReadManualDevices(root, state.segments, groups) == 0) return 0;
  ReadGeneratedDevices(root, groups, state.naming);
  // Goes over the groups of earlier roots too, since this root may have added devices to them;
  // their segment and host numbers are settled again for the new device count.
  for (DeviceGroup& group : groups.groups) {
    Segment* segment = FindOrAllocateSegment(state.segments, group.number,
                                             static_cast<uint32_t>(group.devices.size()));
    if (segment == nullptr) return 0;
    if (NumberHosts(*segment, group) == 0) return 0;
    group.segment = segment;
  }
  return 1;
}

// The caller holds the state's lock. Returns 1 when the plan was written and 0 otherwise.
int RunLocked(const std::u16string& text, EngineState& state) {
  const char16_t* document = text.c_str();
  // Must come before the readers, so that tables of an earlier run do not mix with this
  // document's; it also leaves areaName empty when the element is absent.
  ResetEngine();
  std::u16string areaName;
  if (FindElement(document, u"AREANAME", &areaName) != nullptr) {
    state.areaName = CutText(areaName, kAreaNameLimit);
  }
  ReadLevelNames(document, state.naming);
  ReadSpecialNames(document, state.naming);
  ReadSuffixNames(document, state.naming);
  ReadSpecialSuffixes(document, state.naming);
  ReadNameChain(document, state.naming);

  GroupList groups;
  std::u16string root;
  int result = 1;
  int roots = 0;
  const char16_t* pos = document;
  // The search goes on from the position returned for the last element. The first root that fails
  // ends the run, and no plan is written even if earlier roots went well.
  while ((pos = FindElement(pos, u"TABRIX", &root)) != nullptr) {
    ++roots;
    if (ProcessRoot(root.c_str(), groups, state) == 0) {
      result = 0;
      break;
    }
  }
  // A document with nothing to plan (empty, cut short, not UTF-16LE) fails.
  if (roots == 0) result = 0;
  if (result == 1) {
    // Comes before the dump, which composes its names from the same naming state.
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
  // Loading is done before the lock is taken, and a failure here leaves the state of the last run
  // untouched.
  if (!LoadDocumentText(kDocumentFile, &text, &byteLength)) return 0;
  EngineState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  // The guard stands outside the try, so the handler still holds the lock when it clears the
  // segments that RunLocked did not get to clear.
  try {
    return RunLocked(text, state);
  } catch (const std::bad_alloc&) {
    // A document asking for more than memory allows fails the run.
    state.segments.clear();
    return 0;
  }
}

// Leaves the segments alone; a run clears those itself.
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
  std::string bytes = "\xFF\xFE";
  AppendUtf16Le(bytes, FormatCount("total %d lan area %d term\r\n",
                                   static_cast<int>(groups.groups.size()), groups.total));
  for (const DeviceGroup& group : groups.groups) {
    AppendUtf16Le(bytes, FormatCount("\tseg %d lan area %d term mask\r\n", group.number,
                                     static_cast<int>(group.devices.size())));
    // A group without a segment is printed with zeros, and its devices show the bare offset:
    // offset 5 becomes 0.0.0.5.
    const uint32_t gateway = group.segment != nullptr ? group.segment->gateway : 0;
    const uint32_t mask = group.segment != nullptr ? group.segment->mask : 0;
    const uint32_t start = group.segment != nullptr ? group.segment->start : 0;
    AppendUtf16Le(bytes, u"\tgateway " + DottedText(gateway) + u" mask " + DottedText(mask) +
                             u"\r\n");
    for (const DeviceEntry& device : group.devices) {
      AppendUtf16Le(bytes, ComposeDeviceName(device.code, state.naming));
      AppendUtf16Le(bytes, u"ip " + DottedText(start + device.hostOffset) + u" code " +
                               DeviceCodeText(device.code) + u"\r\n");
    }
  }
  return ReplaceFile(kDumpFile, bytes) ? 1 : 0;
}

}  // namespace tabrix_reference
