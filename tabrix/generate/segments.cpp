/*
 * Groups table rows into network segments by address value, not by text: a row's IP, mask and
 * gateway become numbers, these form a key, and a hash index gives each new key the next number
 * from 1.
 */
#include "tabrix/generate/segments.h"

#include "tabrix/generate/address_text.h"

namespace tabrix {

std::size_t SegmentKeyHash::operator()(const SegmentKey& key) const {
  // splitmix64 finaliser over the 96 key bits: rows of one installation
  // differ mostly in a few low bits, which must still spread over buckets.
  auto mix = [](std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
  };
  // Mask and gateway fill one 64-bit word, so the network has to be folded in between two rounds
  // of mixing.
  const std::uint64_t high = (std::uint64_t{key.mask} << 32) | key.gateway;
  return static_cast<std::size_t>(mix(mix(high) ^ key.network));
}

void NetItemList::Clear() {
  m_items.clear();
  m_index.clear();
}

int NetItemList::IdOf(const SegmentKey& key) const {
  const auto it = m_index.find(key);
  return it == m_index.end() ? 0 : it->second;
}

int NetItemList::Add(const SegmentKey& key) {
  const int next = Size() + 1;
  // emplace leaves an existing entry alone, so a repeated key returns its first number; list and
  // index grow together.
  const auto [it, added] = m_index.emplace(key, next);
  if (added) m_items.push_back({next, key.mask, key.gateway, key.network});
  return it->second;
}

SegmentKey SegmentKeyOfRow(const DeviceTable& table, int row) {
  const std::uint32_t ip = AddressValueOf(table.CellText(row, kColumnIp));
  const std::uint32_t mask = AddressValueOf(table.CellText(row, kColumnMask));
  const std::uint32_t gateway = AddressValueOf(table.CellText(row, kColumnGateway));
  return {mask, gateway, mask & ip};
}

void DeriveSegments(const DeviceTable& table, NetItemList& segments) {
  segments.Clear();
  const int n = table.RowCount();
  for (int r = 0; r < n; ++r) segments.Add(SegmentKeyOfRow(table, r));
}

int SegmentIdOfRow(const DeviceTable& table, int row, const NetItemList& segments) {
  return segments.IdOf(SegmentKeyOfRow(table, row));
}

}  // namespace tabrix
