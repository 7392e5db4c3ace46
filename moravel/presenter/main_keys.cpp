/*
 * Plain decisions without side effects of their own: one function maps a key to an action, the
 * other settles whether closing may go ahead.
 */
#include "moravel/presenter/main_keys.h"

namespace moravel {

MainKeyAction MainKeyActionFor(MainKey key, MainFocus focus, bool workflowRunning) {
  if (workflowRunning) return key == MainKey::kEscape ? MainKeyAction::kAskToClose : MainKeyAction::kNone;
  if (key != MainKey::kEnter) return MainKeyAction::kDefault;
  switch (focus) {
    case MainFocus::kEnabledButton: return MainKeyAction::kPressButton;
    case MainFocus::kInputBox: return MainKeyAction::kNone;
    case MainFocus::kElsewhere: break;
  }
  return MainKeyAction::kEndDialog;
}

bool MayCloseMainDialog(const std::function<bool()>& workflowCloseRule, bool batchRunning,
                        const std::function<void()>& handToBatchWindow) {
  // A refusal returns here before handToBatchWindow is called, so one close request never sets off
  // both rules' questions.
  if (!workflowCloseRule()) return false;
  if (batchRunning) {
    handToBatchWindow();
    return false;
  }
  return true;
}

}  // namespace moravel
