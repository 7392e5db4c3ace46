// How Moravel's main dialog reports a job: the icon of a result box, which
// messages still reach the technician after they pressed 取消, and what
// control 1007 and the progress bar beside it show for a transfer's progress.
#pragma once

#include <string>

#include "moravel/app/workflows/outcome.h"
#include "moravel/link/message_prompter.h"
#include "moravel/link/progress_sink.h"

namespace moravel {

// A job's result box: the information icon for a success, the warning icon
// for everything else.
MessageIcon ResultIcon(MessageKind kind);

// After 取消 the ended exchange's failure is no news; only the message that
// says what state the device was left in is shown.
bool ShownAfterCancel(MessageKind kind);

// The bar repeats what the text says: a percentage while a file goes out
// (clamped to 0..100), a busy bar while one comes in (a download's text
// counts bytes only), else no bar.
struct ProgressBarView {
  enum class Kind { kHidden, kPercent, kBusy };
  Kind kind = Kind::kHidden;
  int percent = 0;
  bool operator==(const ProgressBarView&) const = default;
};

// Control 1007 and the bar through a job: a job starts with both cleared,
// so the last job's "Process:100%" is never taken for this one's; when it
// ends a busy bar has nothing more to say, while a percentage stays like the
// text beside it.
class MainProgress {
 public:
  void JobStarted() { Clear(); }
  void Report(const TransferProgress& progress);
  void Clear();
  void JobEnded();

  const std::u16string& Text() const { return m_text; }
  const ProgressBarView& Bar() const { return m_bar; }

 private:
  std::u16string m_text;
  ProgressBarView m_bar;
};

}  // namespace moravel
