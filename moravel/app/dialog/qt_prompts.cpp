#include "moravel/app/dialog/qt_prompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <algorithm>
#include <QStandardPaths>

namespace moravel {
namespace {

QString ToQ(const std::u16string& text) { return QString::fromStdU16String(text); }

// What a title bar holds besides the title: the window's icon, the close
// button (Windows draws it 46 px wide) and the margins between them.
constexpr int kTitleBarChrome = 120;

}  // namespace

int TitleBarWidth(const QString& title) {
  // The title bar's font is the window system's; Qt's guess of it and the
  // box's own font, whichever is wider, stand in for it.
  const int caption = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title);
  const int plain = QFontMetrics(QApplication::font("QMessageBox")).horizontalAdvance(title);
  return std::max(caption, plain) + kTitleBarChrome;
}

std::unique_ptr<QMessageBox> MakeMessageBox(QMessageBox::Icon icon, const QString& title,
                                            const QString& text,
                                            QMessageBox::StandardButtons buttons, QWidget* owner) {
  auto box = std::make_unique<QMessageBox>(icon, title, text, buttons, owner);
  box->setTextFormat(Qt::PlainText);
  // The box sizes itself to its text; a row of this width under everything
  // keeps it wide enough for the title.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    grid->addItem(new QSpacerItem(TitleBarWidth(title), 0, QSizePolicy::Fixed, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
  }
  return box;
}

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
  const std::unique_ptr<QMessageBox> box =
      MakeMessageBox(ToQtIcon(icon), ToQ(title), ToQ(text), QMessageBox::Ok, m_owner);
  box->exec();
}

bool QtPrompts::AskYesNo(const std::u16string& text, const std::u16string& title) {
  const std::unique_ptr<QMessageBox> boxOwner = MakeMessageBox(
      QMessageBox::NoIcon, ToQ(title), ToQ(text), QMessageBox::Yes | QMessageBox::No, m_owner);
  QMessageBox& box = *boxOwner;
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
