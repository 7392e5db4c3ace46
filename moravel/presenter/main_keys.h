// The main dialog's rules for Enter, Esc and closing, without a toolkit:
// the window reports where the focus is and what runs, and does what these
// answer.
#pragma once

#include <functional>

namespace moravel {

// Where the keyboard focus is when a key comes.
enum class MainFocus {
  kEnabledButton,  // a push button that can be pressed
  kInputBox,       // one of the edit boxes
  kElsewhere,      // nothing, or another control
};

enum class MainKeyAction {
  kNone,              // swallowed: nothing happens
  kPressButton,       // the focused button is pressed
  kEndDialog,         // the dialog's OK command: it ends
  kAskToClose,        // the close rule (MayCloseMainDialog)
  kDefault,           // the window's ordinary handling
};

// Enter (Return or the keypad's, with no other modifier) and Esc (alone).
enum class MainKey { kEnter, kEscape, kOther };

// While a workflow runs only Esc counts: it asks whether to stop and close.
// Otherwise, as in a Windows dialog, a focused push button is the default
// button for the moment and Enter presses it; in an input box Enter does
// nothing (ending the program there lost the working folder of technicians
// who typed an address and pressed Enter); anywhere else, with no default
// button in the template, Enter is the OK command, which ends the dialog.
MainKeyAction MainKeyActionFor(MainKey key, MainFocus focus, bool workflowRunning);

// Whether the main dialog may close now (Esc, the close box, Enter's OK).
// A running workflow comes first: `workflowCloseRule` is the background
// work's close rule (true when no workflow runs; else it asks, and Yes stops
// the workflow and closes the window once it has ended: not now either way).
// Then a batch still running in the batch window keeps the dialog open:
// `handToBatchWindow` lets that window's own close rule ask, and the program
// ends only by a further close once no batch runs.
bool MayCloseMainDialog(const std::function<bool()>& workflowCloseRule, bool batchRunning,
                        const std::function<void()>& handToBatchWindow);

}  // namespace moravel
