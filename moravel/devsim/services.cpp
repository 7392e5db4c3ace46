/*
 * Chooses what a new connection does and how its replies go out. StartService hands the session to
 * the service of its port unless the never-answer fault is on. A reply given to Answer passes the
 * close and short-reply faults before Session::Send, and the continuation then gets an outcome
 * text.
 */
#include "moravel/devsim/fleet.h"
#include "moravel/devsim/services.h"
#include "moravel/link/command_messages.h"

namespace moravel::devsim {

void StartService(Session& session) {
  if (session.Device().faults.neverAnswer) {
    session.Log(std::to_string(session.Port()) + " connection -> never answered (fault)");
    // The empty step begins nothing, so the connection closes once the client goes or the idle
    // timeout passes.
    session.Drain([](Session&) {});
    return;
  }
  if (session.Port() == kCommandPort) {
    StartCommandService(session);
  } else {
    StartFileService(session);
  }
}

void AfterReplyDelay(Session& session, Session::Step then) {
  const int delay = session.Device().replyDelayMs;
  if (delay > 0) {
    session.Wait(delay, std::move(then));
  } else {
    then(session);
  }
}

void Answer(Session& session, std::vector<unsigned char> reply,
            std::function<void(Session&, const std::string& outcome)> then) {
  const DeviceFaults& faults = session.Device().faults;
  if (faults.closeBeforeReply) {
    // Nothing is sent here; unless then starts another operation, the session closes the
    // connection after it.
    then(session, "closed before reply (fault)");
    return;
  }
  if (faults.shortReply) {
    const std::string outcome = "short reply " + std::to_string(reply.size() - 1) + " of " +
                                std::to_string(reply.size()) + " bytes (fault)";
    reply.pop_back();
    session.Send(std::move(reply),
                 [then = std::move(then), outcome](Session& s, bool) { then(s, outcome); });
    return;
  }
  session.Send(std::move(reply), [then = std::move(then)](Session& s, bool whole) {
    then(s, whole ? "answered" : "reply not sent");
  });
}

}  // namespace moravel::devsim
