// The icon of a message box, as both programs' messages ask for it; each
// front end maps it to its own (kStop is the red "critical" sign).
#pragma once

namespace common {

enum class MessageIcon { kNone, kInformation, kWarning, kQuestion, kStop };

}  // namespace common
