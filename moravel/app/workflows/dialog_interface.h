// What Moravel's workflows need from the main dialog: its input boxes, its
// version box, message boxes, the two pickers and the progress text
// (control 1007). The Qt window, moravel-cli's console and the test recorder
// implement it; the workflows never see a widget.
//
// The dialog is also the MessagePrompter and ProgressSink handed to the device
// link, so the messages that GetFile, PutFile and RestartHost show themselves
// appear exactly like the workflows' own.
//
// Calls come one at a time from the thread that runs the workflow; each one
// returns only when answered (modal boxes, pickers). A window that runs the
// workflows off its own thread hands the calls over to it.
#pragma once

#include <string>

#include "moravel/link/message_prompter.h"
#include "moravel/link/progress_sink.h"

namespace moravel {

// Title of every message box: the program's name.
inline constexpr char16_t kAppTitle[] = u"Moravel";

class DialogInterface : public MessagePrompter, public ProgressSink {
 public:
  ~DialogInterface() override = default;

  // The IP box (control 1000), read afresh at every press; at most 15 characters.
  virtual std::u16string ReadIpText() = 0;
  // The device-number box (control 1002), taken whole.
  virtual std::u16string ReadDeviceNumberText() = 0;
  // The ring-duration box (control 1030).
  virtual std::u16string ReadRingDurationText() = 0;
  // The read-only version box (control 1018).
  virtual void SetVersionText(const std::u16string& text) = 0;

  // Inherited from MessagePrompter:
  //   ShowMessage(text, title, icon): modal, one OK button. The workflows
  //   always pass kAppTitle and MessageIcon::kWarning.
  // Inherited from ProgressSink:
  //   SetProgressText(text): replaces the text of control 1007.

  // Modal Yes/No question with its own title and no icon; true only for Yes.
  // Closing the box counts as No.
  virtual bool AskYesNo(const std::u16string& text, const std::u16string& title) = 0;

  // Folder browser titled `title`. Returns the chosen folder's full path, or
  // an empty text when cancelled or when the choice has no file-system path.
  virtual std::u16string PickFolder(const std::u16string& title) = 0;

  // File-open dialog for one file, filter entry "PNG Files (*.png)" with no
  // pattern, no demand that a typed name exist. Returns the full path of the
  // picked or typed file, or an empty text when cancelled.
  virtual std::u16string PickPngFile() = 0;
};

}  // namespace moravel
