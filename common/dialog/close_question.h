// The question every window asks when it is closed while long work runs
// (Yes stops the work, then closes); one text for every front end.
#pragma once

namespace common {

inline constexpr char16_t kStopAndCloseQuestion[] = u"操作正在进行。是否停止并关闭窗口？";

}  // namespace common
