// The seam between Tabrix's commands and whatever shows their messages: the
// Qt dialog shows a message box, the command line prints, tests record.
#pragma once

#include <string>

#include "common/dialog/message_icon.h"

namespace tabrix {

using common::MessageIcon;

class MessagePrompter {
 public:
  virtual ~MessagePrompter() = default;
  // A modal message with a single OK button. hasOwner says whether the box
  // belongs to the main window (false: a box without owner, as the error box).
  virtual void ShowMessage(const std::u16string& text, const std::u16string& title,
                           MessageIcon icon, bool hasOwner) = 0;
};

}  // namespace tabrix
