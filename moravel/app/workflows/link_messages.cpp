/*
 * Translates the result codes of the three host file service operations into the text to show and
 * its MessageKind. The kind matters beyond display: WorkflowOutcome's NotConnected and
 * AnsweredLate look only at it, so a code mapped to the wrong kind changes the verdict on the job.
 */
#include "moravel/app/workflows/link_messages.h"

#include <string>

#include "moravel/app/workflows/messages.h"

namespace moravel {
namespace {

// Copies the text, so the message stays valid after the view it was built from is gone.
ShownMessage Message(std::u16string_view text, MessageKind kind) {
  return {std::u16string(text), kind};
}

}  // namespace

std::optional<ShownMessage> GetFileMessage(GetFileResult result) {
  switch (result) {
    case kGetFileOk: return Message(msg::kLinkDownloadOk, MessageKind::kSuccess);
    case kGetFileNoConnection: return Message(msg::kConnectFailed, MessageKind::kNoConnection);
    case kGetFileCannotCreate: return Message(msg::kLinkCannotCreate, MessageKind::kFailure);
    case kGetFileSendFailed: return Message(msg::kLinkSendFailed, MessageKind::kFailure);
    case kGetFileReceiveFailed:
    // A failed local write shows the same text as a failed receive; the two codes cannot be told
    // apart from the message.
    case kGetFileWriteFailed: return Message(msg::kLinkReceiveFailed, MessageKind::kFailure);
    case kGetFileReplyTimedOut: return Message(msg::kReplyTimedOut, MessageKind::kNoReply);
    case kGetFileTooSlow: return Message(msg::kTransferTooSlow, MessageKind::kFailure);
    case kGetFileCancelled: break;
  }
  // An empty optional means there is nothing to show, not that the operation succeeded; success
  // has its own message.
  return std::nullopt;
}

std::optional<ShownMessage> PutFileMessage(int result, std::u16string_view localPath) {
  switch (result) {
    case kPutFileOk: return Message(msg::kLinkSendOk, MessageKind::kSuccess);
    case kPutFileCannotOpen: return Message(msg::LinkOpenFailed(localPath), MessageKind::kFailure);
    case kPutFileNoConnection: return Message(msg::kConnectFailed, MessageKind::kNoConnection);
    case kPutFileFirstReadFailed: return Message(msg::kLinkReadFileError, MessageKind::kFailure);
    case kPutFileStoppedEarly: return Message(msg::kLinkSendFailed, MessageKind::kFailure);
    case kPutFileTooSlow: return Message(msg::kTransferTooSlow, MessageKind::kFailure);
    default: break;  // kPutFileNoBuffer, kPutFileCancelled
  }
  // Any code without a case above also ends here and shows nothing, so a new result code needs its
  // own case to be seen.
  return std::nullopt;
}

std::optional<ShownMessage> RestartHostMessage(int result) {
  switch (result) {
    case 0: return Message(msg::kLinkRestartHostOk, MessageKind::kSuccess);
    case -1: return Message(msg::kLinkRestartHostNoConnection, MessageKind::kNoConnection);
    case -2: return Message(msg::kLinkRestartHostFailed, MessageKind::kFailure);
    default: break;  // kExchangeCancelled
  }
  return std::nullopt;
}

}  // namespace moravel
