// Every network fault of a device table at once, before the engine runs:
// the ways in which the segments derived from rows that pass the row check
// make the configuration-table engine fail. The engine stops at the first
// of them and names element numbers; this check finds all of them, each
// with the table rows behind it and its cause in plain words, so that one
// generate shows everything to mend.
//
// The rules are the engine's own for a document Tabrix writes (one root,
// one NETITEM per derived segment, one MANUAL per row): a table has a fault
// here exactly when the engine fails on its document. Reads the table,
// changes nothing, knows neither window nor engine.
#pragma once

#include <string>
#include <vector>

#include "tabrix/table/device_table.h"

namespace tabrix {

enum class NetworkFaultKind {
  kEndBeyondLastAddress,  // the network runs to 255.255.255.255: its end wraps
  kSegmentsOverlap,       // the address ranges of two or more segments overlap
  kTooManySegments,       // segments beyond the engine's 255
  kSameAddress,           // two rows of one segment hold one address, written apart
  kSegmentFull,           // a segment has no room for its rows' devices
  kNoAddressLeft,         // a row at its network's own address finds no free one
};

struct NetworkFault {
  NetworkFaultKind kind = NetworkFaultKind::kSegmentsOverlap;
  int row = 0;     // the row at its root (0-based)
  int column = 0;  // that row's cell at fault
  std::vector<int> rows;  // every row behind it, ascending, `row` among them
  std::u16string cause;   // in plain words, naming the rows (counted from 1)
};

// Rows named as people count them, from 1: runs joined ("第 3–7、9 行"), cut
// after a few runs with the count of all.
std::u16string RowsText(const std::vector<int>& rows);

// Over the rows listed (0-based, ascending; they must pass the row check),
// segments numbered as the document writer would number them from these
// rows alone. Faults in the order: ends, overlaps, too many segments, same
// addresses, full segments, no address left; within a kind by row.
std::vector<NetworkFault> CheckNetworks(const DeviceTable& table, const std::vector<int>& rows);
// Over every row of a table that passed the row check.
std::vector<NetworkFault> CheckNetworks(const DeviceTable& table);

}  // namespace tabrix
