/*
 * Opens message boxes for messages and questions, each inside BackgroundWork::AskUser. The owner
 * is held in a QPointer, so a box opened after that window is destroyed gets a null owner instead
 * of a dangling one.
 */
#include "tabrix/app/qt_prompter.h"

#include "common/qt/background_work.h"
#include "common/qt/message_box.h"
#include "tabrix/app/question_asker.h"

namespace tabrix {

void QtMessagePrompter::ShowMessage(const std::u16string& text, const std::u16string& title,
                                    MessageIcon icon, bool hasOwner) {
  common::BackgroundWork::AskUser([&] {
    common::ShowMessageBox(hasOwner ? m_owner.data() : nullptr, icon, text, title);
  });
}

int QtQuestionAsker::Ask(const std::u16string& text, const std::u16string& title,
                         const std::vector<std::u16string>& buttons, int defaultIndex,
                         int escapeIndex) {
  // Preset so that Ask returns the escape choice unless the box assigns another.
  int answer = escapeIndex;
  common::BackgroundWork::AskUser([&] {
    answer = common::AskWithButtons(m_owner.data(), text, title, buttons, defaultIndex, escapeIndex);
  });
  return answer;
}

}  // namespace tabrix
