// A DialogInterface that plays the main dialog from fields and records what
// the workflows and the device link show, for the workflow tests.
#pragma once

#include <string>
#include <vector>

#include "moravel/app/workflows/dialog_interface.h"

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
  std::vector<std::u16string> titles;
  std::vector<std::u16string> progress;
  std::vector<std::u16string> questions;
  int pngPicks = 0;

  std::u16string ReadIpText() override { return ip; }
  std::u16string ReadDeviceNumberText() override { return deviceNumber; }
  std::u16string ReadRingDurationText() override { return ringDuration; }
  void SetVersionText(const std::u16string& text) override { version = text; }
  void ShowMessage(const std::u16string& text, const std::u16string& title, MessageIcon) override {
    messages.push_back(text);
    titles.push_back(title);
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
  void SetProgressText(const std::u16string& text) override { progress.push_back(text); }
};

}  // namespace moravel::test
