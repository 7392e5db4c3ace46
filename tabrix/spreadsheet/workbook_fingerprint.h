// What a workbook was when the table was read from it (or last saved into
// it): its size, its modification time and a digest of the parts the import
// reads (for an .xlsx the workbook, its relations, the active sheet, the
// shared strings and the styles; for any other file every byte). A save into
// that file compares the fingerprint it finds with this one: a difference
// means another program changed the file, and its rows may no longer be
// where the table thinks they are.
//
// The digest tells a change, not an attack: 64-bit FNV-1a over every part's
// name, length and bytes. Plain functions; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "common/workbook/workbook_status.h"

namespace tabrix {

struct WorkbookFingerprint {
  bool taken = false;  // false: nothing known, nothing to compare
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // the file system's own ticks
  std::uint64_t digest = 0;

  bool operator==(const WorkbookFingerprint&) const = default;
};

// Reads `path` (UTF-8) once; the parts are streamed, never held whole.
workbook::WorkbookStatus TakeWorkbookFingerprint(const std::string& path,
                                                 WorkbookFingerprint& fingerprint);

// One line, "<size> <modified> <digest in hex>", for the autosave; empty for
// a fingerprint not taken. Parse gives false (and leaves `fingerprint`) for
// anything else but an empty text, which gives a fingerprint not taken.
std::string FormatFingerprint(const WorkbookFingerprint& fingerprint);
bool ParseFingerprint(const std::string& text, WorkbookFingerprint& fingerprint);

}  // namespace tabrix
