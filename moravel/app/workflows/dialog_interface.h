// What Moravel's workflows need from the main dialog: its input boxes, its
// version box, message boxes, the two pickers and the progress of transfers
// (control 1007). The Qt window, moravel-cli's console, the batch and the
// test recorder implement it; the workflows never see a widget.
//
// The dialog is also the ProgressSink of the device link: it receives a
// transfer's progress as numbers and writes the text itself
// (msg::ProgressText).
//
// Calls come one at a time from the thread that runs the workflow; each one
// returns only when answered (modal boxes, pickers). A window that runs the
// workflows off its own thread hands the calls over to it.
#pragma once

#include <string>

#include "moravel/app/workflows/outcome.h"
#include "moravel/link/progress_sink.h"

namespace moravel {

// Title of every message box: the program's name.
inline constexpr char16_t kAppTitle[] = u"Moravel";

class DialogInterface : public ProgressSink {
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

  // A modal message with one OK button, titled kAppTitle; `kind` says what
  // it reports (the window's icon follows it).
  virtual void ShowMessage(const std::u16string& text, MessageKind kind) = 0;

  // Inherited from ProgressSink:
  //   ReportProgress(progress): control 1007 shows msg::ProgressText(progress).
  //   ClearProgress(): control 1007 is emptied.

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
