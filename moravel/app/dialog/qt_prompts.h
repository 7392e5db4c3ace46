// The production DialogPrompts: Qt message boxes and file dialogs owned by
// the main dialog. UI thread only.
#pragma once

#include <QMessageBox>
#include <memory>

#include "moravel/app/dialog/dialog_prompts.h"

class QWidget;

namespace moravel {

// The message box icon for a link message's icon (kStop is Critical).
QMessageBox::Icon ToQtIcon(MessageIcon icon);

// Every box of Moravel's windows: plain text, and never narrower than its
// title needs beside the window's icon and close button, so a short message
// does not shorten the title to "…".
std::unique_ptr<QMessageBox> MakeMessageBox(QMessageBox::Icon icon, const QString& title,
                                            const QString& text,
                                            QMessageBox::StandardButtons buttons, QWidget* owner);
// The width a box needs for `title` in its title bar.
int TitleBarWidth(const QString& title);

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
