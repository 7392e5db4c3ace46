#include "moravel/presenter/main_extras.h"

#include <gtest/gtest.h>

#include <set>

#include "moravel/presenter/moravel_dialog_template.h"

namespace moravel {
namespace {

// Automation finds the added controls by id: an id shared with the template
// or another added control would reach the wrong one.
TEST(MainExtrasTest, IdsAreTheirOwn) {
  std::set<int> ids;
  for (const common::DialogControl& control : MainDialogTemplate().controls) {
    if (control.id != kStaticId) ids.insert(control.id);
  }
  for (const MainExtraControl& extra : MainExtraControls()) {
    EXPECT_TRUE(ids.insert(extra.id).second) << extra.id;
  }
}

// Each added control stands inside the client area and clear of every other
// added control.
TEST(MainExtrasTest, StandInsideAndApart) {
  const common::DialogTemplate& dialog = MainDialogTemplate();
  const auto extras = MainExtraControls();
  for (const MainExtraControl& extra : extras) {
    const common::DialogRect& r = extra.rect;
    EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.cx > 0 && r.cy > 0 && r.x + r.cx <= dialog.cx &&
                r.y + r.cy <= dialog.cy)
        << extra.id;
    for (const MainExtraControl& other : extras) {
      if (&other == &extra) continue;
      const common::DialogRect& o = other.rect;
      const bool apart = r.x + r.cx <= o.x || o.x + o.cx <= r.x || r.y + r.cy <= o.y ||
                         o.y + o.cy <= r.y;
      EXPECT_TRUE(apart) << extra.id << " overlaps " << other.id;
    }
  }
  EXPECT_EQ(MainExtra(kIdBatchButton).caption, std::u16string_view(u"批量操作…"));
}

}  // namespace
}  // namespace moravel
