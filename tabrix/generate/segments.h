// Network segments derived from the device table: every distinct
// (mask, gateway, mask AND IP) of the rows is one segment, numbered from 1 in
// the order in which the rows first bring it up. Rows are expected to have
// passed the row check; nothing here checks them again.
//
// The segment list belongs to its caller (the main dialog, or the command
// line) and stays as the last derivation left it.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "tabrix/table/device_table.h"

namespace tabrix {

struct NetItem {
  std::int32_t IPID = 0;       // 1-based position in the segment list
  std::uint32_t mask = 0;      // address values (first octet most significant)
  std::uint32_t gateway = 0;
  std::uint32_t network = 0;   // mask AND IP of the rows of the segment

  std::uint32_t Start() const { return network; }
  // One past the broadcast address; wraps to 0 for the highest network.
  std::uint32_t End() const { return (~mask | network) + 1u; }
};

struct SegmentKey {
  std::uint32_t mask = 0;
  std::uint32_t gateway = 0;
  std::uint32_t network = 0;
  bool operator==(const SegmentKey&) const = default;
};

struct SegmentKeyHash {
  std::size_t operator()(const SegmentKey& key) const;
};

// The ordered segments plus an index from key to position, so that a row's
// segment is found without scanning the list.
class NetItemList {
 public:
  const std::vector<NetItem>& Items() const { return m_items; }
  int Size() const { return static_cast<int>(m_items.size()); }
  void Clear();
  // The IPID of the segment with this key, or 0 when there is none.
  int IdOf(const SegmentKey& key) const;
  // Appends a segment for the key unless one exists; gives its IPID.
  int Add(const SegmentKey& key);

 private:
  std::vector<NetItem> m_items;
  std::unordered_map<SegmentKey, int, SegmentKeyHash> m_index;
};

// The key of row `row` from its IP, mask and gateway texts.
SegmentKey SegmentKeyOfRow(const DeviceTable& table, int row);

// Rebuilds `segments` from every row of the table.
void DeriveSegments(const DeviceTable& table, NetItemList& segments);

// The IPID of the row's segment in `segments`, or 0 when none matches (which
// cannot happen right after a derivation over the same table).
int SegmentIdOfRow(const DeviceTable& table, int row, const NetItemList& segments);

}  // namespace tabrix
