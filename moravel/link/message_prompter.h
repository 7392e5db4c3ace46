// The seam between Moravel's device link / workflows and whatever shows their
// messages: the Qt dialog shows a message box, moravel-cli prints, tests record.
#pragma once

#include <string>

#include "common/dialog/message_icon.h"

namespace moravel {

using common::MessageIcon;

class MessagePrompter {
 public:
  virtual ~MessagePrompter() = default;
  // A modal message with a single OK button, owned by the main dialog.
  virtual void ShowMessage(const std::u16string& text, const std::u16string& title,
                           MessageIcon icon) = 0;
};

}  // namespace moravel
