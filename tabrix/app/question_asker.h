// The seam between the window's commands and the questions they ask (save
// before closing, delete so many rows, take back an autosave): the Qt version
// shows a message box with the given buttons, tests answer from a script.
// User-interface thread (or through BackgroundWork::AskUser).
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

namespace tabrix {

class QuestionAsker {
 public:
  virtual ~QuestionAsker() = default;
  // Gives the index of the button chosen; `escapeIndex` when the box is
  // closed without a choice (Esc, the close box).
  virtual int Ask(const std::u16string& text, const std::u16string& title,
                  const std::vector<std::u16string>& buttons, int defaultIndex,
                  int escapeIndex) = 0;
};

class QtQuestionAsker : public QuestionAsker {
 public:
  explicit QtQuestionAsker(QWidget* owner) : m_owner(owner) {}
  int Ask(const std::u16string& text, const std::u16string& title,
          const std::vector<std::u16string>& buttons, int defaultIndex, int escapeIndex) override;

 private:
  QPointer<QWidget> m_owner;
};

// The answers of the save question, in its button order.
enum SaveAnswer { kAnswerSave = 0, kAnswerDiscard = 1, kAnswerCancel = 2 };
inline constexpr char16_t kSaveQuestion[] = u"表格已修改，是否保存？";

}  // namespace tabrix
