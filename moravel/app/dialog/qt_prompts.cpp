#include "moravel/app/dialog/qt_prompts.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>

namespace moravel {
namespace {

QString ToQ(const std::u16string& text) { return QString::fromStdU16String(text); }

}  // namespace

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kNone: return QMessageBox::NoIcon;
    case MessageIcon::kInformation: return QMessageBox::Information;
    case MessageIcon::kWarning: return QMessageBox::Warning;
    case MessageIcon::kQuestion: return QMessageBox::Question;
    case MessageIcon::kStop: return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

void QtPrompts::ShowMessage(const std::u16string& text, const std::u16string& title,
                            MessageIcon icon) {
  QMessageBox box(ToQtIcon(icon), ToQ(title), ToQ(text), QMessageBox::Ok, m_owner);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool QtPrompts::AskYesNo(const std::u16string& text, const std::u16string& title) {
  QMessageBox box(QMessageBox::NoIcon, ToQ(title), ToQ(text),
                  QMessageBox::Yes | QMessageBox::No, m_owner);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);  // Esc and the close box answer No
  return box.exec() == QMessageBox::Yes;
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
