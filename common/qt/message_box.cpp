#include "common/qt/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <algorithm>

#include "common/qt/qt_text.h"

namespace common {
namespace {

// What a title bar holds besides the title: the window's icon, the close
// button (Windows draws it 46 px wide) and the margins between them.
constexpr int kTitleBarChrome = 120;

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

int TitleBarWidth(const QString& title) {
  // The title bar's font is the window system's; Qt's guess of it and the
  // box's own font, whichever is wider, stand in for it.
  const int caption =
      QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title);
  const int plain = QFontMetrics(QApplication::font("QMessageBox")).horizontalAdvance(title);
  return std::max(caption, plain) + kTitleBarChrome;
}

std::unique_ptr<QMessageBox> MakeMessageBox(MessageIcon icon, const QString& title,
                                            const QString& text,
                                            QMessageBox::StandardButtons buttons, QWidget* owner) {
  auto box = std::make_unique<QMessageBox>(ToQtIcon(icon), title, text, buttons, owner);
  box->setTextFormat(Qt::PlainText);
  // The box sizes itself to its text and fixes its size; a row of this width
  // under everything keeps it wide enough for the title.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    grid->addItem(new QSpacerItem(TitleBarWidth(title), 0, QSizePolicy::Fixed, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
  }
  return box;
}

void ShowMessageBox(QWidget* owner, MessageIcon icon, std::u16string_view text,
                    std::u16string_view title) {
  MakeMessageBox(icon, ToQ(title), ToQ(text), QMessageBox::Ok, owner)->exec();
}

bool AskYesNo(QWidget* owner, MessageIcon icon, std::u16string_view text, std::u16string_view title,
              DefaultAnswer defaultAnswer) {
  const std::unique_ptr<QMessageBox> box =
      MakeMessageBox(icon, ToQ(title), ToQ(text), QMessageBox::Yes | QMessageBox::No, owner);
  box->setDefaultButton(defaultAnswer == DefaultAnswer::kYes ? QMessageBox::Yes : QMessageBox::No);
  box->setEscapeButton(QMessageBox::No);
  return box->exec() == QMessageBox::Yes;
}

int AskWithButtons(QWidget* owner, std::u16string_view text, std::u16string_view title,
                   const std::vector<std::u16string>& buttons, int defaultIndex, int escapeIndex) {
  const std::unique_ptr<QMessageBox> box =
      MakeMessageBox(MessageIcon::kQuestion, ToQ(title), ToQ(text), QMessageBox::NoButton, owner);
  std::vector<QAbstractButton*> added;
  for (const std::u16string& caption : buttons)
    added.push_back(box->addButton(ToQ(caption), QMessageBox::ActionRole));
  const int count = static_cast<int>(added.size());
  if (defaultIndex >= 0 && defaultIndex < count)
    box->setDefaultButton(static_cast<QPushButton*>(added[defaultIndex]));
  if (escapeIndex >= 0 && escapeIndex < count) box->setEscapeButton(added[escapeIndex]);
  box->exec();
  for (int i = 0; i < count; ++i)
    if (box->clickedButton() == added[i]) return i;
  return escapeIndex;
}

}  // namespace common
