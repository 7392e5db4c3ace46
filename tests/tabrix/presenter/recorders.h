// Stand-ins for the services a presenter (and the window over it) talks
// through: they record what was asked and answer from the test's script.
// No toolkit.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tabrix/presenter/question_asker.h"
#include "tabrix/spreadsheet/file_picker.h"
#include "tabrix/table/message_prompter.h"
#include "tests/tabrix/recording_prompter.h"

namespace tabrix {

// Answers every open or save dialog with `answer` (empty: the user cancels).
class ScriptedPicker : public FilePicker {
 public:
  bool PickOpenFile(const FileDialogRequest& request, std::u16string& path) override {
    return Answer(request, path);
  }
  bool PickSaveFile(const FileDialogRequest& request, std::u16string& path) override {
    return Answer(request, path);
  }
  std::u16string answer;
  bool fail = false;  // throws, as a broken dialog layer might
  std::vector<std::u16string> titles;
  std::vector<std::u16string> folders;  // where each dialog was to open
  std::vector<FileDialogRequest> requests;

 private:
  bool Answer(const FileDialogRequest& request, std::u16string& path) {
    titles.push_back(request.title);
    folders.push_back(request.initialFolder);
    requests.push_back(request);
    if (fail) throw std::runtime_error("picker broke");
    if (answer.empty()) return false;
    path = answer;
    return true;
  }
};

// Answers every question with the next of `answers` (the escape answer once
// they run out) and records the texts asked.
class ScriptedAsker : public QuestionAsker {
 public:
  int Ask(const std::u16string& text, const std::u16string&, const std::vector<std::u16string>& buttons,
          int defaultIndex, int escapeIndex) override {
    asked.push_back(text);
    choices.push_back(buttons);
    defaults.push_back(defaultIndex);
    if (answers.empty()) return escapeIndex;
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  std::vector<int> answers;
  std::vector<std::u16string> asked;
  std::vector<std::vector<std::u16string>> choices;
  std::vector<int> defaults;
};

}  // namespace tabrix
