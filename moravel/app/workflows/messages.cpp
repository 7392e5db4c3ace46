/*
 * Builds the message texts that contain a value: a refused address, a local path or a transfer
 * figure.
 */
#include "moravel/app/workflows/messages.h"

#include <string>

namespace moravel::msg {

std::u16string IpMalformed(std::u16string_view ipText) {
  std::u16string text(kIpMalformedPrefix);
  text += ipText;
  text += kIpMalformedHint;
  return text;
}

std::u16string LinkOpenFailed(std::u16string_view localPath) {
  std::u16string text = u"打开";
  text += localPath;
  text += u"失败\n";
  return text;
}

int64_t ProgressFigure(const TransferProgress& progress) {
  if (progress.direction == TransferProgress::Direction::kReceiving) return progress.done;
  // Integer division truncates, so 999 of 1000 bytes gives 99 and 100 appears only at the end; a
  // total of 0 gives 0 instead of dividing by it.
  return progress.total > 0 ? progress.done * 100 / progress.total : 0;
}

std::u16string ProgressText(const TransferProgress& progress) {
  const bool sending = progress.direction == TransferProgress::Direction::kSending;
  const std::string figure = std::to_string(ProgressFigure(progress));
  std::u16string text = sending ? u"Process:" : u"File len:";
  text.append(figure.begin(), figure.end());
  if (sending) text += u'%';
  return text;
}

}  // namespace moravel::msg
