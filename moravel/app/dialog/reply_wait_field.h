// The reply-wait field of Moravel's windows (the main dialog's system menu
// and the batch window): a spin box of milliseconds, "默认" for 0, holding
// the value remembered per user (QSettings "Moravel"/"Moravel"). What the
// value means is moravel/presenter/reply_wait.h.
#pragma once

class QSpinBox;
class QWidget;

namespace moravel {

QSpinBox* MakeReplyWaitBox(QWidget* parent);
void RememberReplyWait(int replyWaitMs);

}  // namespace moravel
