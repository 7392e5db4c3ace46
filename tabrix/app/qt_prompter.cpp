#include "tabrix/app/qt_prompter.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

#include "common/qt/background_work.h"
#include "tabrix/app/qt_text.h"
#include "tabrix/app/question_asker.h"

namespace tabrix {
namespace {

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation: return QMessageBox::Information;
    case MessageIcon::kWarning: return QMessageBox::Warning;
    case MessageIcon::kStop: return QMessageBox::Critical;
    case MessageIcon::kNone: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void QtMessagePrompter::ShowMessage(const std::u16string& text, const std::u16string& title,
                                    MessageIcon icon, bool hasOwner) {
  common::BackgroundWork::AskUser([&] {
    QMessageBox box(BoxIcon(icon), ToQString(title), ToQString(text), QMessageBox::Ok,
                    hasOwner ? m_owner.data() : nullptr);
    FitTitle(box);
    box.exec();
  });
}

void FitTitle(QMessageBox& box) {
  // A message box sizes itself by its text and fixes its size, so a long
  // title would be cut: a spacer row as wide as the title widens the box.
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 80;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                grid->rowCount(), 0, 1, grid->columnCount());
}

int QtQuestionAsker::Ask(const std::u16string& text, const std::u16string& title,
                         const std::vector<std::u16string>& buttons, int defaultIndex,
                         int escapeIndex) {
  int answer = escapeIndex;
  common::BackgroundWork::AskUser([&] {
    QMessageBox box(QMessageBox::Question, ToQString(title), ToQString(text),
                    QMessageBox::NoButton, m_owner.data());
    std::vector<QAbstractButton*> added;
    for (const auto& caption : buttons)
      added.push_back(box.addButton(ToQString(caption), QMessageBox::ActionRole));
    if (defaultIndex >= 0 && defaultIndex < int(added.size()))
      box.setDefaultButton(static_cast<QPushButton*>(added[defaultIndex]));
    if (escapeIndex >= 0 && escapeIndex < int(added.size())) box.setEscapeButton(added[escapeIndex]);
    FitTitle(box);
    box.exec();
    for (std::size_t i = 0; i < added.size(); ++i)
      if (box.clickedButton() == added[i]) answer = static_cast<int>(i);
  });
  return answer;
}

}  // namespace tabrix
