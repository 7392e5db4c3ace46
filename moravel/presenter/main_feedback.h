// How Moravel's main dialog reports a job: the icon of a result box, which
// messages still reach the technician after they pressed 取消, and what the
// progress bar beside control 1007 shows for the link's progress text.
#pragma once

#include <string>
#include <string_view>

#include "moravel/link/message_prompter.h"

namespace moravel {

// A job's result box: the information icon for a success message (the
// workflows' and the link's), the warning icon for everything else. Any
// icon but the warning (a stop, a question) is the caller's own and kept.
MessageIcon ResultIcon(std::u16string_view text, MessageIcon asked);

// After 取消 the ended exchange's failure is no news; only the message that
// says what state the device was left in ("已取消：…") is shown.
bool ShownAfterCancel(std::u16string_view text);

// Control 1007 when a job starts: empty, so the last job's "Process:100%"
// is never taken for this one's.
inline constexpr std::u16string_view kProgressAtJobStart = u"";

// The bar repeats what the text says: a percentage while a file goes out
// ("Process:N%", clamped to 0..100), a busy bar while one comes in (a
// download's text, "File len:…", counts bytes only), else no bar.
struct ProgressBarView {
  enum class Kind { kHidden, kPercent, kBusy };
  Kind kind = Kind::kHidden;
  int percent = 0;
};
ProgressBarView ProgressBarFor(std::u16string_view progressText);

}  // namespace moravel
