// Devices view their texts (device_list.h). Devices a test makes by hand view
// texts kept here, for as long as the test program runs. Call from one
// thread (a test's own, before its workers start).
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace moravel::batch::testing {

inline std::u16string_view Kept(std::u16string text) {
  static std::deque<std::u16string> kept;  // a deque: kept texts never move
  return kept.emplace_back(std::move(text));
}

}  // namespace moravel::batch::testing
