// A DialogInterface that plays the main dialog from fields and records what
// the workflows show, for the workflow tests. Progress is kept as the text a
// front end shows for it (a clear as the empty text).
#pragma once

#include <string>
#include <vector>

#include "moravel/app/workflows/dialog_interface.h"
#include "moravel/app/workflows/messages.h"

namespace moravel::test {

class RecordingDialog : public DialogInterface {
 public:
  // Inputs, as the technician left the boxes (defaults of the dialog).
  std::u16string ip = u"192.168.8.8";
  std::u16string deviceNumber = u"1010101101";
  std::u16string ringDuration = u"3";
  bool answerYes = true;
  std::u16string pickedFolder;  // empty: the browser is cancelled
  std::u16string pickedPng;     // empty: the picker is cancelled

  // What was seen.
  std::u16string version;
  std::vector<std::u16string> messages;
  std::vector<MessageKind> kinds;
  std::vector<std::u16string> progress;
  // Messages ("message <text>") and progress ("progress <text>") in the
  // order they came.
  std::vector<std::u16string> events;
  std::vector<std::u16string> questions;
  int pngPicks = 0;

  std::u16string ReadIpText() override { return ip; }
  std::u16string ReadDeviceNumberText() override { return deviceNumber; }
  std::u16string ReadRingDurationText() override { return ringDuration; }
  void SetVersionText(const std::u16string& text) override { version = text; }
  void ShowMessage(const std::u16string& text, MessageKind kind) override {
    messages.push_back(text);
    kinds.push_back(kind);
    events.push_back(u"message " + text);
  }
  bool AskYesNo(const std::u16string& text, const std::u16string& title) override {
    questions.push_back(title + u"|" + text);
    return answerYes;
  }
  std::u16string PickFolder(const std::u16string&) override { return pickedFolder; }
  std::u16string PickPngFile() override {
    ++pngPicks;
    return pickedPng;
  }
  void ReportProgress(const TransferProgress& p) override { Progress(msg::ProgressText(p)); }
  void ClearProgress() override { Progress(u""); }

 private:
  void Progress(const std::u16string& text) {
    progress.push_back(text);
    events.push_back(u"progress " + text);
  }
};

}  // namespace moravel::test
