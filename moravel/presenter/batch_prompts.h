// The modal parts of the batch window (批量操作): its message boxes, its
// Yes/No questions and its three file pickers. The Qt window shows boxes
// and dialogs, tests answer from fields. No toolkit here.
//
// Each call blocks until answered; user-interface thread only.
#pragma once

#include <string>

#include "moravel/link/message_prompter.h"

namespace moravel {

class BatchPrompts {
 public:
  virtual ~BatchPrompts() = default;
  virtual void ShowMessage(const std::u16string& text, const std::u16string& title,
                           MessageIcon icon) = 0;
  // Yes/No; closing the box is No.
  virtual bool AskYesNo(const std::u16string& text, const std::u16string& title) = 0;
  // The file pickers open in `startIn`, the main dialog's working folder.
  // A device list to open (.csv, .xlsx, .xls, .txt); empty when cancelled.
  virtual std::u16string PickListFile(const std::u16string& startIn) = 0;
  // Where to save the report (.csv or .xlsx), starting from `proposed`;
  // empty when cancelled.
  virtual std::u16string PickReportFile(const std::u16string& proposed) = 0;
  // The picture for the logo jobs; empty when cancelled.
  virtual std::u16string PickPngFile(const std::u16string& startIn) = 0;
};

}  // namespace moravel
