#include "moravel/app/workflows/messages.h"

namespace moravel::msg {

bool IsSuccessMessage(std::u16string_view text) {
  static constexpr std::u16string_view kSuccess[] = {
      kSetOk,          kResetOk,         kRestartOk,      kRingOk,
      kExtensionConfigOk, kHostConfigOk, kImageStarted,   kHostPackageOk,
      kPackageStarted, kLinkDownloadOk,  kLinkSendOk,     kLinkRestartHostOk,
  };
  for (std::u16string_view s : kSuccess) {
    if (text == s) return true;
  }
  return text.starts_with(kFolderChosenPrefix);
}

}  // namespace moravel::msg
