// Device lists for batch jobs, read the same way by moravel-cli and the
// batch window:
// - a device table in Tabrix's layout (.csv, .xlsx, .xls): column A device
//   number, B name, C IP; further columns ignored, blank rows skipped; a
//   device's row is its row in the file (1-based);
// - a text list (any other file): one entry a line, an address, a range
//   A.B.C.D-A.B.C.E or A.B.C.D-E, or a subnet A.B.C.D/NN; '#' starts a
//   comment, empty lines are skipped; a UTF-8 byte-order mark at the start
//   is skipped;
// - the same forms typed in place of a file (several separated by commas).
// A list that cannot be read, holds no device or names one device twice is
// refused as a whole. Addresses are read by ParseDottedAddress (four plain
// decimal numbers): a text-list entry such as "192.168.1.010" is refused,
// naming its line, and shown with any control character escaped. A table
// row whose IP cell is not an address is kept: the job's own IP check
// reports it with the row, and nothing is sent.
//
// A device's texts are views of its list's text (DeviceList::text), which
// copies of the list share: a table's cells are not copied again, and a
// text many rows hold is stored once. A Device made elsewhere may view any
// text that outlives it.
//
// Pure functions over text and files; no state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/workbook/text_pool.h"

namespace moravel::batch {

struct Device {
  // Table: the row in the file. Text list and typed forms: the place in the
  // list (1-based), since one range line names many devices.
  int row = 0;
  std::u16string_view number;  // column A (tables only)
  std::u16string_view name;    // column B (tables only)
  std::u16string_view ip;      // what the IP box holds for this device
  bool addressParsed = false;
  std::uint32_t address = 0;  // host order, when addressParsed
};

enum class ListKind { kTable, kTextList, kTyped };

struct DeviceList {
  ListKind kind = ListKind::kTyped;
  std::string source;  // the file's path, or the typed text
  // The reader's line for the user about how an .xls table was read.
  std::string notice;
  std::vector<Device> devices;
  // What the devices' texts are views of.
  std::shared_ptr<const workbook::TextPool> text;

  // Only a table carries device numbers (set-number needs them).
  bool HasNumbers() const { return kind == ListKind::kTable; }
};

// Reads `list`: an existing file by its extension (.csv, .xlsx, .xls: a
// table; any other: a text list), else the typed forms. On refusal returns
// false with `error` naming the file (or text), the rows and the reason.
bool LoadDeviceList(const std::string& list, DeviceList& out, std::string& error);

// The parts of LoadDeviceList, for text that is already in memory (the
// window's typed range, tests). `source` names it in messages.
bool ParseTypedList(std::string_view text, DeviceList& out, std::string& error);
bool ParseTextList(std::string_view text, const std::string& source, DeviceList& out,
                   std::string& error);
bool ParseCsvTable(std::string_view bytes, const std::string& source, DeviceList& out,
                   std::string& error);

}  // namespace moravel::batch
