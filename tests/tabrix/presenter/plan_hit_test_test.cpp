// Finding the device under a point of the plan picture, without a window.
#include "tabrix/presenter/plan_hit_test.h"

#include <gtest/gtest.h>

namespace tabrix {
namespace {

constexpr uint32_t kBase = (10u << 24) | (20u << 16);  // 10.20.0.0/16

PlannedDevice Device(uint32_t host, int manual, const char16_t* name) {
  PlannedDevice device;
  device.code = DeviceCode{1, 1, 1, 1, static_cast<uint16_t>(host)};
  device.address = kBase + host;
  device.name = name;
  device.manual = manual;
  return device;
}

// One /16 segment: its band draws many addresses a column. Devices 20
// addresses apart; the one at .90 was made by the engine (no table row).
EngineResult Plan() {
  EngineResult result;
  result.succeeded = true;
  result.segments.push_back({1, kBase, 65536, 0xFFFF0000u, kBase + 1, 0, {}});
  PlannedGroup group;
  group.number = 1;
  group.segment = 0;
  group.devices = {Device(100, 1, u"b"), Device(40, 4, u"e"), Device(80, 2, u"c"), Device(120, 0, u"a"),
                   Device(60, 3, u"d"), Device(90, -1, u"主机")};
  result.groups.push_back(group);
  return result;
}

class PlanHitTestTest : public ::testing::Test {
 protected:
  PlanHitTestTest() {
    m_hits.Reset(m_result);
    m_bar = PlanBars(m_result).at(0);
  }
  // The picture point where `host`'s address is drawn, mid-band.
  double XOf(double host) const { return m_bar.left + host * m_bar.width / m_bar.size; }
  double Middle() const { return m_bar.top + m_bar.height / 2; }

  EngineResult m_result = Plan();
  PlanHitTest m_hits;
  PlanBar m_bar;
};

TEST_F(PlanHitTestTest, ThePointedAddressChoosesTheNearestDeviceInAStrip) {
  ASSERT_GT(m_bar.size, m_bar.width) << "the band must draw several addresses a column";
  struct Case {
    double host;
    int row;
  } const cases[] = {{120.5, 0}, {100.5, 1}, {80.5, 2}, {60.5, 3}, {40.5, 4},
                     {86, 2},    {94, 1},    {91, 1}};  // the engine's own device is no row: the nearest row's
  for (const Case& c : cases) EXPECT_EQ(m_hits.RowAt(XOf(c.host), Middle(), 16.0), c.row) << c.host;
  // Away from the band, and beside it by more than a few screen pixels.
  EXPECT_EQ(m_hits.RowAt(5, 5, 1.0), -1);
  EXPECT_EQ(m_hits.RowAt(XOf(100.5), m_bar.top - 4, 1.0), -1);
  EXPECT_EQ(m_hits.RowAt(XOf(100.5), m_bar.top - 2, 1.0), 1);
  // Zoomed in, the few pixels are a smaller part of the picture.
  EXPECT_EQ(m_hits.RowAt(XOf(100.5), m_bar.top - 0.5, 4.0), 1);
  EXPECT_EQ(m_hits.RowAt(XOf(100.5), m_bar.top - 1, 4.0), -1);
}

TEST_F(PlanHitTestTest, HoveringNamesTheDeviceAndItsRow) {
  EXPECT_EQ(m_hits.ToolTipAt(XOf(80.5), Middle(), 16.0), u"名称：c\n编号：1010101080\nIP：10.20.0.80\n表格第 3 行");
  EXPECT_EQ(m_hits.ToolTipAt(XOf(90.5), Middle(), 16.0),
            u"名称：主机\n编号：1010101090\nIP：10.20.0.90\n由配置表引擎生成，不在表格中");
  EXPECT_TRUE(m_hits.ToolTipAt(5, 5, 1.0).empty());
  m_hits.Clear();
  EXPECT_TRUE(m_hits.ToolTipAt(XOf(80.5), Middle(), 16.0).empty());
}

}  // namespace
}  // namespace tabrix
