#include "moravel/app/workflows/messages.h"

namespace moravel::msg {

std::u16string IpMalformed(std::u16string_view ipText) {
  std::u16string text(kIpMalformedPrefix);
  text += ipText;
  text += kIpMalformedHint;
  return text;
}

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
