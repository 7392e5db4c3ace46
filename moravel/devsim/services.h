// The two services of a stand-in device, played on one connection each: the
// command service (TCP 34918) and the file service (TCP 8765). Each Start
// function sets the connection's first step; the rest follows from what the
// client sends. Every request ends in one log line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "moravel/devsim/session.h"
#include "moravel/link/md5_digest.h"

namespace moravel::devsim {

// Sets the first step of a new connection on session.Port(): the device's
// never-answer fault, or the service of that port.
void StartService(Session& session);
void StartCommandService(Session& session);
void StartFileService(Session& session);

// Runs then after the device's reply delay (at once without one): a slow
// device answers, or acts, that long after a request arrived whole.
void AfterReplyDelay(Session& session, Session::Step then);

// Sends a reply as the device's faults say and hands the outcome text
// ("answered", "reply not sent", or the fault's) to then.
void Answer(Session& session, std::vector<unsigned char> reply,
            std::function<void(Session&, const std::string& outcome)> then);

using DigestContext = std::shared_ptr<Md5Digest>;
// Receives length bytes into target through an atomic file (a uniquely named
// temporary, renamed over target only when all arrived and were written),
// feeding digest (when given) every byte. Once all arrived, verdict (when
// given) may refuse the file with a reason, and then nothing is stored. then
// gets the bytes received, whether the file was stored, and otherwise why not.
using UploadVerdict = std::function<std::string()>;
using UploadDone =
    std::function<void(Session&, int64_t got, bool stored, const std::string& why)>;
void ReceiveUpload(Session& session, const std::filesystem::path& target, int64_t length,
                   DigestContext digest, UploadVerdict verdict, UploadDone then);

}  // namespace moravel::devsim
