// The Qt side of the questions the window's rules ask
// (tabrix/presenter/question_asker.h): a message box with the given buttons.
// User-interface thread (or through BackgroundWork::AskUser).
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "tabrix/presenter/question_asker.h"

namespace tabrix {

class QtQuestionAsker : public QuestionAsker {
 public:
  explicit QtQuestionAsker(QWidget* owner) : m_owner(owner) {}
  int Ask(const std::u16string& text, const std::u16string& title,
          const std::vector<std::u16string>& buttons, int defaultIndex, int escapeIndex) override;

 private:
  QPointer<QWidget> m_owner;
};

}  // namespace tabrix
