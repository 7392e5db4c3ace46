// What one press of a button ended in, handed back by every workflow as a
// value. The front ends and the batch take a job's verdict from it (exit
// codes, report rows, retries, icons), never from the texts it showed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace moravel {

// What a shown message says about the job, chosen with its text.
enum class MessageKind {
  kSuccess,       // the job's work, or a step of it, was done
  kFailure,       // a refusal or a failure
  kNoConnection,  // no connection could be made: a later try may reach the device
  kNoReply,       // the device took the connection but did not answer in time
  kCancelState,   // after a cancel: what the device was left with
};

struct ShownMessage {
  std::u16string text;
  MessageKind kind = MessageKind::kFailure;
  bool operator==(const ShownMessage&) const = default;
};

enum class OutcomeKind {
  kOk,         // the job did its work
  kFailed,     // refused, failed, or did nothing (a speaker reply of 0, a reset not confirmed)
  kCancelled,  // not ok, and the run's cancel token was raised
};

struct WorkflowOutcome {
  OutcomeKind kind = OutcomeKind::kFailed;
  std::vector<ShownMessage> messages;  // every message shown, in order
  std::optional<std::u16string> version;  // the version job's answer (the version box)
  // A cancel ended a sending exchange after the whole file had gone out:
  // the device may be installing it.
  bool wholeFileBeforeCancel = false;

  bool Ok() const { return kind == OutcomeKind::kOk; }
  // Not ok, with at least one message, each of them kNoConnection.
  bool NotConnected() const;
  // Not ok, and some message says the device answered too late.
  bool AnsweredLate() const;
};

}  // namespace moravel
