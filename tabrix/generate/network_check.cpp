#include "tabrix/generate/network_check.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "tabrix/generate/address_text.h"
#include "tabrix/generate/segments.h"
#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

// The engine indexes segments by number in a table of 256 entries, 0 being
// free space.
constexpr int kMaxSegmentNumber = 255;
// How many other segments an overlap names before it only counts them.
constexpr size_t kNamedSegments = 4;
constexpr size_t kNamedRowRuns = 6;

struct Net {
  NetItem item;
  uint32_t end = 0;   // NETEND as written: one past the broadcast address
  bool wraps = false; // the end wrapped to 0: the engine sees it below the start
  uint64_t size = 0;
  std::vector<int> rows;
};

bool Contiguous(uint32_t mask) {
  const uint32_t host = ~mask;
  return (host & (host + 1)) == 0;
}

int PrefixLength(uint32_t mask) {
  int length = 0;
  while (length < 32 && (mask & (0x80000000u >> length)) != 0) ++length;
  return length;
}

std::u16string NetText(const Net& net) {
  const uint32_t start = net.item.network;
  if (Contiguous(net.item.mask))
    return AddressText(start) + u"/" + DecimalText(PrefixLength(net.item.mask));
  return AddressText(start) + u"–" + AddressText(net.wraps ? 0xFFFFFFFFu : net.end - 1);
}

bool GatewayInside(const Net& net) {
  // 0.0.0.0 is no gateway at all: the engine takes the network's first host.
  if (net.item.gateway == 0) return true;
  return uint64_t{net.item.gateway} - net.item.network < std::max<uint64_t>(net.size, 1) &&
         net.item.gateway >= net.item.network;
}

// Why this segment is the likely one at fault, in words; empty when nothing
// about it alone is odd.
std::u16string Oddity(const Net& net) {
  if (!Contiguous(net.item.mask))
    return u"mask " + AddressText(net.item.mask) + u" 不是连续的掩码（应形如 255.255.255.0）";
  if (!GatewayInside(net))
    return u"gateway " + AddressText(net.item.gateway) + u" 不在它的网段 " + NetText(net) + u" 内";
  return {};
}

int OddColumn(const Net& net) {
  return Contiguous(net.item.mask) ? kColumnGateway : kColumnMask;
}

std::u16string RowsOf(const Net& net) { return u"第 " + RowsText(net.rows) + u" 行"; }

void Merge(std::vector<int>& into, const std::vector<int>& rows) {
  std::vector<int> merged;
  merged.reserve(into.size() + rows.size());
  std::merge(into.begin(), into.end(), rows.begin(), rows.end(), std::back_inserter(merged));
  merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
  into.swap(merged);
}

// The segment `a` and the later ones in `others` whose starts lie inside it.
NetworkFault OverlapFault(const std::vector<Net>& nets, size_t a, const std::vector<size_t>& others) {
  NetworkFault fault;
  fault.kind = NetworkFaultKind::kSegmentsOverlap;
  const Net& first = nets[a];
  fault.rows = first.rows;
  for (size_t b : others) Merge(fault.rows, nets[b].rows);

  // The anchor: the first segment odd on its own, else the first one.
  const Net* odd = nullptr;
  if (!Oddity(first).empty()) odd = &first;
  for (size_t i = 0; odd == nullptr && i < others.size(); ++i)
    if (!Oddity(nets[others[i]]).empty()) odd = &nets[others[i]];

  std::u16string cause = RowsOf(first) + u"的网段 " + NetText(first) + u" 与";
  for (size_t i = 0; i < others.size() && i < kNamedSegments; ++i) {
    const Net& other = nets[others[i]];
    cause += (i == 0 ? u"" : u"、") + RowsOf(other) + u"的网段 " + NetText(other);
  }
  if (others.size() > kNamedSegments)
    cause += u" 等 " + DecimalText(static_cast<long long>(others.size())) + u" 个网段";
  cause += others.size() > kNamedSegments ? u"重叠" : u" 重叠";

  if (odd != nullptr) {
    fault.row = odd->rows.front();
    fault.column = OddColumn(*odd);
    cause += u"：" + RowsOf(*odd) + u"的" + Oddity(*odd);
  } else if (others.size() == 1 && nets[others[0]].item.network == first.item.network &&
             nets[others[0]].item.mask == first.item.mask) {
    // One network under two gateways: the fewer rows are likely the slip.
    const Net& second = nets[others[0]];
    const Net& fewer = second.rows.size() <= first.rows.size() ? second : first;
    fault.row = fewer.rows.front();
    fault.column = kColumnGateway;
    cause += u"：同一网段用了两个 gateway（" + AddressText(first.item.gateway) + u" 与 " +
             AddressText(second.item.gateway) + u"），应只用一个";
  } else {
    fault.row = first.rows.front();
    fault.column = kColumnMask;
    cause += u"：一个地址只能属于一个网段，请检查这些行的 IP 和 mask";
  }
  fault.cause = std::move(cause);
  return fault;
}

// The engine's host numbering for a device at its network's own address
// (host offset 0): the lowest offset that is not the first or last of a
// block of 256, the gateway's, or another row's. False when none is left.
bool HasFreeOffset(const Net& net, const std::vector<uint32_t>& offsets) {
  const uint64_t capacity = net.size;
  const uint32_t gateway = net.item.gateway == 0 ? net.item.network + 1 : net.item.gateway;
  std::vector<uint32_t> taken = offsets;
  if (uint32_t offset = gateway - net.item.network; offset < capacity) taken.push_back(offset);
  std::sort(taken.begin(), taken.end());
  size_t next = 0;
  for (uint64_t offset = 0; offset < capacity; ++offset) {
    const uint64_t inBlock = offset % 256;
    if (inBlock == 0 || (capacity >= 256 && inBlock == 255)) continue;
    while (next < taken.size() && taken[next] < offset) ++next;
    if (next < taken.size() && taken[next] == offset) continue;
    return true;
  }
  return false;
}

}  // namespace

std::u16string RowsText(const std::vector<int>& rows) {
  std::u16string text;
  size_t runs = 0;
  for (size_t i = 0; i < rows.size();) {
    size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
    if (runs == kNamedRowRuns) {
      text += u" 等共 " + DecimalText(static_cast<long long>(rows.size()));
      break;
    }
    if (runs > 0) text += u"、";
    text += DecimalText(rows[i] + 1);
    if (j > i) text += u"–" + DecimalText(rows[j] + 1);
    ++runs;
    i = j + 1;
  }
  return text;
}

std::vector<NetworkFault> CheckNetworks(const DeviceTable& table) {
  std::vector<int> rows(table.RowCount());
  for (int r = 0; r < table.RowCount(); ++r) rows[r] = r;
  return CheckNetworks(table, rows);
}

std::vector<NetworkFault> CheckNetworks(const DeviceTable& table, const std::vector<int>& rows) {
  NetItemList list;
  std::vector<Net> nets;
  std::vector<uint32_t> addressOf(rows.size());
  std::vector<int> netOf(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const SegmentKey key = SegmentKeyOfRow(table, rows[i]);
    const int id = list.Add(key);
    if (id > static_cast<int>(nets.size())) {
      Net net;
      net.item = list.Items().back();
      net.end = net.item.End();
      net.wraps = net.end < net.item.network;
      net.size = net.wraps ? 0 : net.end - net.item.network;
      nets.push_back(std::move(net));
    }
    nets[id - 1].rows.push_back(rows[i]);
    netOf[i] = id - 1;
    addressOf[i] = AddressValueOf(table.CellText(rows[i], kColumnIp));
  }

  std::vector<NetworkFault> faults;
  for (const Net& net : nets) {
    if (!net.wraps) continue;
    NetworkFault fault;
    fault.kind = NetworkFaultKind::kEndBeyondLastAddress;
    fault.rows = net.rows;
    fault.row = net.rows.front();
    fault.column = kColumnMask;
    fault.cause = RowsOf(net) + u"的网段 " + NetText(net) +
                  u" 一直到最后一个地址 255.255.255.255，配置表写不下它的结束地址：请检查 IP 和 mask";
    faults.push_back(std::move(fault));
  }

  // Overlaps, as the engine sees them among the segments it accepts: one
  // fault for each segment whose range holds the starts of others. Larger
  // first among equal starts, so that an empty segment is named inside the
  // one that holds it.
  std::vector<size_t> order;
  for (size_t i = 0; i < nets.size(); ++i)
    if (!nets[i].wraps) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (nets[a].item.network != nets[b].item.network) return nets[a].item.network < nets[b].item.network;
    return nets[a].size > nets[b].size;
  });
  for (size_t i = 0; i < order.size(); ++i) {
    const Net& a = nets[order[i]];
    const uint64_t end = a.item.network + a.size;
    std::vector<size_t> inside;
    for (size_t j = i + 1; j < order.size() && nets[order[j]].item.network < end; ++j)
      inside.push_back(order[j]);
    if (!inside.empty()) faults.push_back(OverlapFault(nets, order[i], inside));
  }

  if (nets.size() > kMaxSegmentNumber) {
    NetworkFault fault;
    fault.kind = NetworkFaultKind::kTooManySegments;
    for (size_t i = kMaxSegmentNumber; i < nets.size(); ++i) Merge(fault.rows, nets[i].rows);
    fault.row = nets[kMaxSegmentNumber].rows.front();
    fault.column = kColumnMask;
    fault.cause = u"网段超过 " + DecimalText(kMaxSegmentNumber) + u" 个（共 " +
                  DecimalText(static_cast<long long>(nets.size())) + u" 个）：第 " + RowsText(fault.rows) +
                  u" 行的网段排在第 " + DecimalText(kMaxSegmentNumber) +
                  u" 个之后，配置表引擎不接受；mask 和 gateway 相同的行才属于同一网段";
    faults.push_back(std::move(fault));
  }

  // One address twice in a segment (the row check compares texts only).
  std::vector<std::unordered_map<uint32_t, size_t>> firstAt(nets.size());
  std::vector<std::vector<uint32_t>> offsets(nets.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const Net& net = nets[netOf[i]];
    offsets[netOf[i]].push_back(addressOf[i] - net.item.network);
    const auto [at, added] = firstAt[netOf[i]].emplace(addressOf[i], i);
    if (added) continue;
    const size_t earlier = at->second;
    NetworkFault fault;
    fault.kind = NetworkFaultKind::kSameAddress;
    fault.rows = {rows[earlier], rows[i]};
    fault.row = rows[i];
    fault.column = kColumnIp;
    fault.cause = u"第 " + DecimalText(rows[i] + 1) + u" 行的 IP“" + std::u16string(table.CellText(rows[i], kColumnIp)) +
                  u"”与第 " + DecimalText(rows[earlier] + 1) + u" 行的 IP“" +
                  std::u16string(table.CellText(rows[earlier], kColumnIp)) + u"”是同一个地址 " + AddressText(addressOf[i]);
    faults.push_back(std::move(fault));
  }

  // Room, by the engine's rule: two addresses of every 256, the gateway and
  // one spare beside the devices.
  std::vector<bool> full(nets.size(), false);
  for (size_t n = 0; n < nets.size(); ++n) {
    const Net& net = nets[n];
    if (net.wraps) continue;
    const uint64_t capacity = net.size;
    const uint64_t needed = (2 * capacity) / 256 + net.rows.size() + 1;
    if (capacity >= needed) continue;
    full[n] = true;
    NetworkFault fault;
    fault.kind = NetworkFaultKind::kSegmentFull;
    fault.rows = net.rows;
    fault.row = net.rows.front();
    fault.column = kColumnMask;
    const uint64_t spare = (2 * capacity) / 256 + 1;
    const uint64_t room = capacity > spare ? capacity - spare : 0;
    fault.cause = RowsOf(net) + u"的网段 " + NetText(net) + u" 最多容纳 " +
                  DecimalText(static_cast<long long>(room)) + u" 台设备，这里有 " +
                  DecimalText(static_cast<long long>(net.rows.size())) + u" 台：请放宽 mask 或分到别的网段";
    faults.push_back(std::move(fault));
  }

  // A row at its network's own address is numbered anew by the engine.
  for (size_t i = 0; i < rows.size(); ++i) {
    const size_t n = static_cast<size_t>(netOf[i]);
    const Net& net = nets[n];
    if (net.wraps || full[n] || addressOf[i] != net.item.network) continue;
    if (firstAt[n].at(addressOf[i]) != i) continue;  // the same address again: named above
    if (HasFreeOffset(net, offsets[n])) continue;
    NetworkFault fault;
    fault.kind = NetworkFaultKind::kNoAddressLeft;
    fault.rows = {rows[i]};
    fault.row = rows[i];
    fault.column = kColumnIp;
    fault.cause = u"第 " + DecimalText(rows[i] + 1) + u" 行的 IP " + AddressText(addressOf[i]) +
                  u" 是网段 " + NetText(net) + u" 的网络地址，要另分一个地址，但网段中已没有空闲地址";
    faults.push_back(std::move(fault));
  }
  return faults;
}

}  // namespace tabrix
