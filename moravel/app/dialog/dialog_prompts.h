// The modal parts of Moravel's main dialog: message boxes, the reset
// question and the two pickers. The window reads and writes its own boxes;
// everything that waits for the technician goes through this seam so tests
// can answer it with a recorder instead of a person.
// Called on the user-interface thread only; each call blocks until answered.
#pragma once

#include <string>

#include "moravel/link/message_prompter.h"

namespace moravel {

class DialogPrompts : public MessagePrompter {
 public:
  ~DialogPrompts() override = default;
  // ShowMessage (from MessagePrompter): modal, one OK button.
  // Yes/No question, no icon; closing the box is No.
  virtual bool AskYesNo(const std::u16string& text, const std::u16string& title) = 0;
  // Both pickers open in `startIn`, the working folder shown in the dialog
  // (empty or gone: the platform's default place).
  // Full path of the chosen folder; empty when cancelled.
  virtual std::u16string PickFolder(const std::u16string& title, const std::u16string& startIn) = 0;
  // Full path of the picked or typed file; empty when cancelled.
  virtual std::u16string PickPngFile(const std::u16string& startIn) = 0;
};

}  // namespace moravel
