#include "moravel/presenter/main_feedback.h"

#include <algorithm>

#include "moravel/app/workflows/messages.h"

namespace moravel {

MessageIcon ResultIcon(std::u16string_view text, MessageIcon asked) {
  if (asked != MessageIcon::kWarning) return asked;
  return msg::IsSuccessMessage(text) ? MessageIcon::kInformation : MessageIcon::kWarning;
}

bool ShownAfterCancel(std::u16string_view text) { return text.starts_with(u"已取消："); }

ProgressBarView ProgressBarFor(std::u16string_view text) {
  ProgressBarView view;
  constexpr std::u16string_view kPercentPrefix = u"Process:";
  if (text.starts_with(kPercentPrefix) && text.size() > kPercentPrefix.size() + 1 &&
      text.back() == u'%') {
    std::u16string_view digits = text.substr(kPercentPrefix.size());
    digits.remove_suffix(1);
    bool negative = false;
    if (digits.front() == u'-') {
      negative = true;
      digits.remove_prefix(1);
    }
    if (digits.empty() || digits.size() > 9) return view;
    long value = 0;
    for (char16_t c : digits) {
      if (c < u'0' || c > u'9') return view;
      value = value * 10 + (c - u'0');
    }
    view.kind = ProgressBarView::Kind::kPercent;
    view.percent = static_cast<int>(std::clamp(negative ? -value : value, 0L, 100L));
    return view;
  }
  if (text.starts_with(u"File len:")) view.kind = ProgressBarView::Kind::kBusy;
  return view;
}

}  // namespace moravel
