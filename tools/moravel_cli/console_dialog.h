// The main dialog as moravel-cli plays it: the IP and argument of the command
// line fill the boxes, every message becomes one UTF-8 line on `messages`,
// the reset question is asked on the terminal, progress goes to standard
// error when that is a terminal (the workflow's Outcome gives the exit code).
#pragma once

#include <cstdio>
#include <string>

#include "moravel/app/workflows/dialog_interface.h"

namespace moravel::cli {

struct ConsoleInputs {
  std::u16string ip;
  std::u16string arg;        // device number, ring duration or picked picture
  bool answerYes = false;    // --yes
};

class ConsoleDialog : public DialogInterface {
 public:
  // `messages` must stay open while the dialog is in use.
  ConsoleDialog(ConsoleInputs inputs, std::FILE* messages);
  ~ConsoleDialog() override;
  ConsoleDialog(const ConsoleDialog&) = delete;
  ConsoleDialog& operator=(const ConsoleDialog&) = delete;

  std::u16string ReadIpText() override { return m_inputs.ip; }
  std::u16string ReadDeviceNumberText() override { return m_inputs.arg; }
  std::u16string ReadRingDurationText() override { return m_inputs.arg; }
  void SetVersionText(const std::u16string& text) override;
  void ShowMessage(const std::u16string& text, MessageKind kind) override;
  bool AskYesNo(const std::u16string& text, const std::u16string& title) override;
  std::u16string PickFolder(const std::u16string& title) override;
  std::u16string PickPngFile() override { return m_inputs.arg; }
  void ReportProgress(const TransferProgress& progress) override;
  void ClearProgress() override;

 private:
  void EndProgressLine();

  ConsoleInputs m_inputs;
  std::FILE* m_messages;
  bool m_progressOnTerminal;
  bool m_progressShown = false;
  std::u16string m_lastProgress;
};

}  // namespace moravel::cli
