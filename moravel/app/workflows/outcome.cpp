/*
 * Derives verdicts from message kinds: NotConnected needs every message to agree, AnsweredLate
 * just one.
 */
#include "moravel/app/workflows/outcome.h"

#include <algorithm>

namespace moravel {

bool WorkflowOutcome::NotConnected() const {
  // all_of is true for an empty list, hence the separate test for messages.
  return !Ok() && !messages.empty() &&
         std::all_of(messages.begin(), messages.end(), [](const ShownMessage& m) {
           return m.kind == MessageKind::kNoConnection;
         });
}

bool WorkflowOutcome::AnsweredLate() const {
  return !Ok() && std::any_of(messages.begin(), messages.end(), [](const ShownMessage& m) {
           return m.kind == MessageKind::kNoReply;
         });
}

}  // namespace moravel
