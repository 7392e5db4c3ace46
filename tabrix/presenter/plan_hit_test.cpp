/*
 * Turns a picture point into a device in two steps: it finds the bar under the point, then
 * converts the horizontal position into an address and searches the bar's segment for the nearest
 * device. Reset prepares both the bars and the per-segment lists that DeviceAt reads, so it must
 * run again whenever the shown result changes. RowAt and ToolTipAt both rest on DeviceAt and
 * differ in whether devices without a table row count.
 */
#include "tabrix/presenter/plan_hit_test.h"

#include <algorithm>

#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

// Marks can be narrower than a pixel; a point this many screen pixels beside
// one still counts.
constexpr double kSlopPixels = 3.0;

std::u16string Decimal(uint32_t value) { return FromUtf8(std::to_string(value)); }

}  // namespace

void PlanHitTest::Reset(const EngineResult& result) {
  m_bars = PlanBars(result);
  // One list per segment, empty ones included, so that a bar's segment number can index this
  // vector directly.
  m_devicesBySegment.assign(result.segments.size(), {});
  for (const PlannedGroup& group : result.groups) {
    if (group.segment < 0 || group.segment >= static_cast<int>(m_devicesBySegment.size())) continue;
    for (const PlannedDevice& device : group.devices) m_devicesBySegment[group.segment].push_back(&device);
  }
  // The binary search in DeviceAt needs ascending addresses; the stable sort leaves devices
  // sharing an address in the order of the result.
  for (auto& devices : m_devicesBySegment)
    std::stable_sort(devices.begin(), devices.end(),
                     [](const PlannedDevice* a, const PlannedDevice* b) { return a->address < b->address; });
}

void PlanHitTest::Clear() {
  m_bars.clear();
  m_devicesBySegment.clear();
}

const PlannedDevice* PlanHitTest::DeviceAt(double x, double y, double zoom, bool withRow) const {
  // The slop is fixed on screen, so it shrinks in picture units as the zoom grows: at zoom 2, 3
  // screen pixels are 1.5 units. `zoom` must be above zero.
  const double slop = kSlopPixels / zoom;
  for (const PlanBar& bar : m_bars) {
    if (y < bar.top - slop || y > bar.top + bar.height + slop) continue;
    if (x < bar.left - slop || x > bar.left + bar.width + slop) continue;
    if (bar.segment < 0 || bar.segment >= static_cast<int>(m_devicesBySegment.size())) return nullptr;
    const auto& devices = m_devicesBySegment[bar.segment];
    const double perAddress = bar.width / static_cast<double>(bar.size);
    // How far the point is from where the device's address is drawn.
    auto distance = [&](const PlannedDevice* device) {
      const double left = bar.left + static_cast<double>(device->address - bar.start) * perAddress;
      const double right = left + perAddress;
      return x < left ? left - x : x > right ? x - right : 0.0;
    };
    const double offset = std::clamp((x - bar.left) / perAddress, 0.0, static_cast<double>(bar.size));
    // Keeps the address inside the bar even for a point in the slop beside it. With 256 addresses
    // over 512 units, x 100 units from the left gives offset 50, and the right edge gives 256, cut
    // to 255.
    const uint32_t address = bar.start + static_cast<uint32_t>(std::min<double>(offset, bar.size - 1));
    const auto at = std::lower_bound(devices.begin(), devices.end(), address,
                                     [](const PlannedDevice* d, uint32_t a) { return d->address < a; });
    const PlannedDevice* best = nullptr;
    double bestDistance = slop;
    // Returns whether the walk should go on. At equal distance the lower `manual` wins, and
    // `bestDistance` shrinks with each hit so that later candidates must be at least as near.
    // Devices passed over for lack of a row do not stop the walk.
    auto consider = [&](const PlannedDevice* device) {
      const double d = distance(device);
      if (d > bestDistance) return false;  // farther ones lie beyond it
      if (withRow && device->manual < 0) return true;
      if (best == nullptr || d < bestDistance || device->manual < best->manual) best = device;
      bestDistance = d;
      return true;
    };
    for (auto it = at; it != devices.end() && consider(*it); ++it) {
    }
    // Goes left from the same start, sharing `best` with the walk to the right, so the nearer side
    // wins.
    for (auto it = at; it != devices.begin() && consider(*(it - 1)); --it) {
    }
    return best;
  }
  return nullptr;
}

int PlanHitTest::RowAt(double x, double y, double zoom) const {
  const PlannedDevice* device = DeviceAt(x, y, zoom, true);
  return device == nullptr ? -1 : device->manual;
}

std::u16string PlanHitTest::ToolTipAt(double x, double y, double zoom) const {
  const PlannedDevice* device = DeviceAt(x, y, zoom, false);
  return device == nullptr ? std::u16string() : DeviceToolTip(*device);
}

std::u16string DeviceToolTip(const PlannedDevice& device) {
  // The highest byte comes first: 0xC0A80105 reads 192.168.1.5.
  const uint32_t a = device.address;
  std::u16string text = u"名称：" + device.name + u"\n编号：" + DeviceCodeText(device.code) + u"\nIP：" +
                        Decimal(a >> 24) + u"." + Decimal((a >> 16) & 255) + u"." +
                        Decimal((a >> 8) & 255) + u"." + Decimal(a & 255) + u"\n";
  // Rows count from 0 inside and from 1 for the user; a negative `manual` means the device has no
  // table row.
  text += device.manual >= 0 ? u"表格第 " + Decimal(static_cast<uint32_t>(device.manual) + 1) + u" 行"
                             : std::u16string(u"由配置表引擎生成，不在表格中");
  return text;
}

}  // namespace tabrix
