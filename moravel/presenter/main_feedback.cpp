/*
 * Chooses result icons, filters messages after a cancel, and turns transfer reports into the text
 * and bar that MainProgress holds.
 */
#include "moravel/presenter/main_feedback.h"

#include <algorithm>

#include "moravel/app/workflows/messages.h"

namespace moravel {

MessageIcon ResultIcon(MessageKind kind) {
  return kind == MessageKind::kSuccess ? MessageIcon::kInformation : MessageIcon::kWarning;
}

bool ShownAfterCancel(MessageKind kind) { return kind == MessageKind::kCancelState; }

void MainProgress::Report(const TransferProgress& progress) {
  m_text = msg::ProgressText(progress);
  if (progress.direction == TransferProgress::Direction::kReceiving) {
    m_bar = {ProgressBarView::Kind::kBusy, 0};
  } else {
    // Clamped as 64-bit before the cast, so a large figure cannot overflow int.
    m_bar = {ProgressBarView::Kind::kPercent,
             static_cast<int>(std::clamp<int64_t>(msg::ProgressFigure(progress), 0, 100))};
  }
}

void MainProgress::Clear() {
  m_text.clear();
  m_bar = {};
}

void MainProgress::JobEnded() {
  // Only the bar is reset; the text stays until Clear.
  if (m_bar.kind == ProgressBarView::Kind::kBusy) m_bar = {};
}

}  // namespace moravel
