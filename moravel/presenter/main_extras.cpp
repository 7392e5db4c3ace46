/*
 * Keeps the added dialog controls in one constant table, handed out whole or looked up by id.
 */
#include "moravel/presenter/main_extras.h"

#include <array>

namespace moravel {
namespace {

constexpr std::array<MainExtraControl, 4> kExtras{{
    {kIdCancelWork, u"取消", {325, 24, 32, 16}},
    {kIdProgressBar, u"", {359, 37, 115, 5}},
    {kIdBatchButton, u"批量操作…", {404, 282, 76, 20}},
    {kIdWorkingFolderLine, u"", {25, 34, 296, 9}},
}};

}  // namespace

std::span<const MainExtraControl> MainExtraControls() { return kExtras; }

const MainExtraControl& MainExtra(MainExtraId id) {
  for (const MainExtraControl& extra : kExtras) {
    if (extra.id == id) return extra;
  }
  // An id missing from the table yields the cancel button's entry, so the reference stays valid.
  return kExtras.front();
}

}  // namespace moravel
