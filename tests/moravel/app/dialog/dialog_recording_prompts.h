// DialogPrompts for the dialog tests: answers the modal parts of the main
// dialog from fields and records every message together with what control
// 1007 and the progress bar showed at that moment.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <QStringList>
#include <deque>
#include <ostream>
#include <functional>
#include <string>
#include <vector>

#include "moravel/app/dialog/dialog_prompts.h"
#include "moravel/presenter/moravel_dialog_template.h"
#include "moravel/app/dialog/qt_template_builder.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace moravel::test {

struct SeenMessage {
  QString text;
  QString title;
  MessageIcon icon;
  QString progressText;  // control 1007 while the box was up
  bool barVisible;
  int barValue;
};

class RecordingPrompts : public DialogPrompts {
 public:
  // The dialog whose progress is snapshotted; set after building it.
  const QWidget* dialog = nullptr;

  bool answerYes = false;
  // Answers for the next questions in the order asked; answerYes once spent.
  std::deque<bool> answers;
  std::u16string folder;   // empty: the browser is cancelled
  std::u16string pngFile;  // empty: the picker is cancelled
  // Runs while a question is up, before it is answered.
  std::function<void()> whileAsking;

  std::vector<SeenMessage> messages;
  QStringList questions;  // "title|text"
  QStringList pickerStarts;  // where each picker opened

  QStringList Texts() const {
    QStringList texts;
    for (const SeenMessage& m : messages) texts << m.text;
    return texts;
  }

  void ShowMessage(const std::u16string& text, const std::u16string& title,
                   MessageIcon icon) override {
    SeenMessage seen{QString::fromStdU16String(text), QString::fromStdU16String(title), icon,
                     QString(), false, -1};
    if (dialog) {
      if (auto* label = FindControl<QLabel>(*dialog, kIdProgressText)) seen.progressText = label->text();
      if (auto* bar = dialog->findChild<QProgressBar*>(QStringLiteral("progressBar"))) {
        seen.barVisible = bar->isVisibleTo(dialog);
        seen.barValue = bar->value();
      }
    }
    messages.push_back(seen);
  }
  bool AskYesNo(const std::u16string& text, const std::u16string& title) override {
    questions << QString::fromStdU16String(title) + u'|' + QString::fromStdU16String(text);
    bool answer = answerYes;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    if (whileAsking) whileAsking();
    return answer;
  }
  std::u16string PickFolder(const std::u16string&, const std::u16string& startIn) override {
    pickerStarts << QString::fromStdU16String(startIn);
    return folder;
  }
  std::u16string PickPngFile(const std::u16string& startIn) override {
    pickerStarts << QString::fromStdU16String(startIn);
    return pngFile;
  }
};

}  // namespace moravel::test
