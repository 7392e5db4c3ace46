#include "moravel/app/dialog/qt_prompts.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include "common/qt/message_box.h"
#include "common/qt/qt_text.h"

namespace moravel {

using common::ToQ;

void QtPrompts::ShowMessage(const std::u16string& text, const std::u16string& title,
                            MessageIcon icon) {
  common::ShowMessageBox(m_owner, icon, text, title);
}

bool QtPrompts::AskYesNo(const std::u16string& text, const std::u16string& title) {
  return common::AskYesNo(m_owner, MessageIcon::kNone, text, title, common::DefaultAnswer::kYes);
}

std::u16string QtPrompts::PickFolder(const std::u16string& title, const std::u16string& startIn) {
  // In the working folder, so the next site's folder is a step away; without
  // one at the desktop, as the Windows browser starts.
  QString start = ToQ(startIn);
  if (start.isEmpty() || !QDir(start).exists()) {
    start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  }
  if (start.isEmpty() || !QDir(start).exists()) start = QDir::homePath();
  const QString folder = QFileDialog::getExistingDirectory(m_owner, ToQ(title), start);
  return QDir::toNativeSeparators(folder).toStdU16String();
}

std::u16string QtPrompts::PickPngFile(const std::u16string& startIn) {
  QFileDialog dialog(m_owner);
  if (!startIn.empty() && QDir(ToQ(startIn)).exists()) dialog.setDirectory(ToQ(startIn));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // A typed name that does not exist is returned too; PutFile reports it.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QStringLiteral("PNG Files (*.png)"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return QDir::toNativeSeparators(dialog.selectedFiles().first()).toStdU16String();
}

}  // namespace moravel
