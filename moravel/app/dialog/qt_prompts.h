// The production DialogPrompts: the message boxes of both programs
// (common/qt/message_box.h) and file dialogs, owned by the main dialog.
// UI thread only.
#pragma once

#include "moravel/app/dialog/dialog_prompts.h"

class QWidget;

namespace moravel {

class QtPrompts : public DialogPrompts {
 public:
  // `owner` parents every box; it must outlive this object.
  explicit QtPrompts(QWidget* owner) : m_owner(owner) {}

  void ShowMessage(const std::u16string& text, const std::u16string& title,
                   MessageIcon icon) override;
  bool AskYesNo(const std::u16string& text, const std::u16string& title) override;
  std::u16string PickFolder(const std::u16string& title, const std::u16string& startIn) override;
  std::u16string PickPngFile(const std::u16string& startIn) override;

 private:
  QWidget* m_owner;
};

}  // namespace moravel
