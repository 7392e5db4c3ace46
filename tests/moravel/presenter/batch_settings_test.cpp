/*
 * Checks the choices made around a batch: the proposed report path, whether and how long to wait
 * for upgraded devices to come back, and where the window opens. Each is a plain function of its
 * arguments, so the tests are tables of inputs and expected values.
 */
#include "moravel/presenter/batch_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace moravel {

// googletest finds PrintTo through the namespace of its argument, so it stands outside the unnamed
// namespace. A failed check then prints a rectangle as, say, 8,31 784x561.
void PrintTo(const ScreenRect& r, std::ostream* out) {
  *out << r.x << ',' << r.y << ' ' << r.width << 'x' << r.height;
}

namespace {

TEST(BatchSettingsTest, ReportNameIsDatedAndInTheWorkingFolder) {
  const LocalMinute at{2026, 12, 17, 15, 30};
  // Single-digit parts must be padded with zeros: this moment gives 20270102-0304.
  const LocalMinute early{2027, 1, 2, 3, 4};
  const struct {
    // A folder that already ends in a separator gets no second one, a Windows folder is joined
    // with a backslash, and an empty folder gives the bare file name.
    std::u16string folder;
    LocalMinute now;
    std::u16string path;
  } cases[] = {
      {u"/home/tech/site", at, u"/home/tech/site/批量报告-20261217-1530.xlsx"},
      {u"/home/tech/site/", at, u"/home/tech/site/批量报告-20261217-1530.xlsx"},
      {u"D:\\sites\\a", at, u"D:\\sites\\a\\批量报告-20261217-1530.xlsx"},
      {u"D:\\", early, u"D:\\批量报告-20270102-0304.xlsx"},
      {u"", at, u"批量报告-20261217-1530.xlsx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProposedReportPath(c.folder, c.now), c.path);
  }
}

TEST(BatchSettingsTest, WaitBackOnlyForUpgradesWhenTicked) {
  const Job* upgrade = FindJob("upgrade-ext");
  const Job* version = FindJob("version");
  ASSERT_NE(upgrade, nullptr);
  ASSERT_NE(version, nullptr);
  EXPECT_TRUE(OffersWaitBack(*upgrade));
  EXPECT_FALSE(OffersWaitBack(*version));
  EXPECT_FALSE(BatchWaitBack(*upgrade, false, 10));
  EXPECT_FALSE(BatchWaitBack(*version, true, 10));
  // Minutes are held between 1 and kMaxWaitBackMinutes: 0 becomes 1 and 5000 becomes the maximum,
  // rather than turning the wait off.
  const struct {
    int minutes;
    int kept;
  } cases[] = {{10, 10}, {1, 1}, {0, 1}, {5000, kMaxWaitBackMinutes}};
  for (const auto& c : cases) {
    const std::optional<batch::WaitBack> wait = BatchWaitBack(*upgrade, true, c.minutes);
    ASSERT_TRUE(wait) << c.minutes;
    EXPECT_EQ(wait->minutes, c.kept);
    EXPECT_EQ(wait->limit, std::chrono::minutes(c.kept));
  }
}

TEST(BatchSettingsTest, TheWindowOpensWithItsWholeFrameInsideTheAvailableArea) {
  const ScreenRect screen{0, 0, 1366, 728};  // a laptop less its task bar
  const FrameMargins frame{8, 31, 8, 8};
  const struct {
    const char* name;
    // The first case centres by halving the spare room: x is 200 + (966 - 900) / 2 = 233 and y is
    // 50 + (628 - 600) / 2 = 64. The low owner is stopped at y = 728 - 8 - 600 = 120. The small
    // screen leaves 800 - 8 - 8 = 784 by 600 - 31 - 8 = 561.
    ScreenRect wanted, anchor, available, placed;
  } cases[] = {
      {"centred on its owner", {0, 0, 900, 600}, {200, 50, 966, 628}, screen, {233, 64, 900, 600}},
      {"owner low on the screen: moved up", {0, 0, 900, 600}, {200, 500, 900, 600}, screen,
       {200, 120, 900, 600}},
      {"owner off to the left: moved right", {0, 0, 900, 600}, {-800, 60, 900, 600}, screen,
       {8, 60, 900, 600}},
      {"screen smaller than the window: shrunk", {0, 0, 900, 600}, {0, 0, 800, 600},
       {0, 0, 800, 600}, {8, 31, 784, 561}},
      {"second screen to the right", {0, 0, 900, 600}, {1500, 100, 900, 600},
       {1366, 0, 1920, 1040}, {1500, 100, 900, 600}},
  };
  for (const auto& c : cases) {
    const ScreenRect placed = PlaceWindow(c.wanted, c.anchor, c.available, frame);
    EXPECT_EQ(placed, c.placed) << c.name;
    // The placed rectangle excludes the frame, so the margins are added outside it before
    // comparing with the available area.
    EXPECT_GE(placed.x - frame.left, c.available.x) << c.name;
    EXPECT_GE(placed.y - frame.top, c.available.y) << c.name;
    EXPECT_LE(placed.x + placed.width + frame.right, c.available.x + c.available.width) << c.name;
    EXPECT_LE(placed.y + placed.height + frame.bottom, c.available.y + c.available.height) << c.name;
  }
}

}  // namespace
}  // namespace moravel
