// The command service (TCP 34918): one request header per connection, a body
// for some commands, at most one reply.
#include <algorithm>
#include <cstring>

#include "moravel/devsim/fleet.h"
#include "moravel/devsim/log_text.h"
#include "moravel/devsim/services.h"
#include "moravel/link/command_messages.h"
#include "moravel/link/image_upgrade.h"

namespace moravel::devsim {
namespace {

// Completes the log text of a read that ended short: with `what` = "early", a timed-out session
// gives "timed out early" and any other ending "closed early".
std::string Cut(Session& session, const char* what) {
  return (session.TimedOut() ? "timed out " : "closed ") + std::string(what);
}

// This command gets no reply, only a log line. The state changes once the whole body is in, so a
// short body leaves the previous number in place.
void ReceiveDeviceNumber(Session& session, const std::string& prefix) {
  session.Read(
      kDeviceNumberBodySize,
      [prefix](Session& s, const unsigned char* body) {
        std::u16string number;
        for (int i = 0; i < kDeviceNumberUnits; ++i) {
          // Each unit travels low byte first: bytes 0x31 0x00 give u'1'. All kDeviceNumberUnits
          // units are stored, zero ones included.
          number.push_back(static_cast<char16_t>(body[2 * i] | (body[2 * i + 1] << 8)));
        }
        // The state changes before the line is logged because WaitForRequests counts logged
        // requests: a waiter it releases must find the new number.
        s.Host().ChangeState(s.Device(), [&](DeviceState& state) { state.deviceNumber = number; });
        s.Log(prefix + " set-device-number len=56 -> ok number=" + Printable(number));
      },
      [prefix](Session& s, std::size_t got) {
        s.Log(prefix + " set-device-number len=" + std::to_string(24 + got) + " -> " +
              Cut(s, "early"));
      });
}

// The length word that precedes a document or an image.
void ReadLengthWord(Session& session, const std::string& what,
                    std::function<void(Session&, int32_t)> then) {
  // `then` runs only for a length of zero or more; a negative or incomplete one is logged here and
  // ends the request. Both callbacks hold their own copy of `what`, since they may run after this
  // function has returned.
  session.Read(
      4,
      [what, then = std::move(then)](Session& s, const unsigned char* word) {
        // Read as signed, so 0xFFFFFFFF becomes -1 and is refused.
        const auto length = static_cast<int32_t>(DecodeFixed32(word));
        if (length < 0) {
          s.Log(what + " len=28 -> refused: negative length " + std::to_string(length));
          return;
        }
        then(s, length);
      },
      [what](Session& s, std::size_t) {
        // Bytes of an incomplete length word are not counted: 24 is the header alone.
        s.Log(what + " len=24 -> " + Cut(s, "before the length word"));
      });
}

void ReceiveDocument(Session& session, const std::string& prefix) {
  const std::string what = prefix + " configuration";
  ReadLengthWord(session, what, [what](Session& s, int32_t length) {
    // The two null arguments stand where an image passes its digest and verdict, so no content
    // check is asked for here.
    ReceiveUpload(s, s.Device().root / kConfigurationFile, length, nullptr, nullptr,
                  [what, length](Session& s, int64_t got, bool stored, const std::string& why) {
                    // 28 is the 24-byte header plus the 4-byte length word: 100 document bytes are
                    // logged as len=128. Unlike an image, a stored document does not call
                    // RestartAfterUpgrade.
                    s.Log(what + " len=" + std::to_string(28 + got) + " document=" +
                          std::to_string(length) + " -> " +
                          (stored ? "stored " + std::string(kConfigurationFile) + ", restarting"
                                  : why));
                  });
  });
}

// The digest block an image must carry: its MD5 in hex for a full-size
// image, all zero for any other size (which no real device installs).
std::string ImageVerdict(Md5Digest& md5, int32_t length, const unsigned char* block) {
  unsigned char expected[kDigestBlockSize] = {};
  if (length == kDigestedImageLength) {
    Md5Value digest{};
    const unsigned size = md5.Finish(digest) ? digest.size() : 0;
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned i = 0; i < size; ++i) {
      // The hex digits are laid out as two-byte characters, low byte first, the odd bytes staying
      // zero. For i = 1 and digest byte 0x3a, '3' goes to offset 4 and 'a' to offset 6.
      expected[4 * i] = static_cast<unsigned char>(kHex[digest[i] >> 4]);
      expected[4 * i + 2] = static_cast<unsigned char>(kHex[digest[i] & 0x0f]);
    }
  }
  // Compared before the size is judged, so an image of another size with a non-zero block is
  // reported as a digest mismatch, not as a wrong size.
  if (std::memcmp(expected, block, kDigestBlockSize) != 0) return "refused: digest mismatch";
  if (length != kDigestedImageLength) {
    return "refused: image is not " + std::to_string(kDigestedImageLength) + " bytes";
  }
  return "";
}

void ReceiveImage(Session& session, const std::string& prefix) {
  const std::string what = prefix + " image";
  ReadLengthWord(session, what, [what](Session& s, int32_t length) {
    s.Read(
        kDigestBlockSize,
        [what, length](Session& s, const unsigned char* raw) {
          // The verdict runs after the upload, so it owns a copy of the block and does not depend
          // on `raw` staying valid until then.
          auto block = std::make_shared<std::vector<unsigned char>>(raw, raw + kDigestBlockSize);
          // Shared by the upload, which is handed it along with the content to receive, and the
          // verdict, which finishes it.
          auto md5 = std::make_shared<Md5Digest>();
          ReceiveUpload(
              s, s.Device().root / kImageFile, length, md5,
              [md5, length, block] { return ImageVerdict(*md5, length, block->data()); },
              [what, length](Session& s, int64_t got, bool stored, const std::string& why) {
                // 94 is the header (24), the length word (4) and the digest block (66).
                s.Log(what + " len=" + std::to_string(94 + got) + " image=" +
                      std::to_string(length) + " -> " +
                      (stored ? "digest ok, stored " + std::string(kImageFile) + ", restarting"
                              : why));
                if (stored) s.Host().RestartAfterUpgrade(s.Device());
              });
        },
        [what, length](Session& s, std::size_t) {
          s.Log(what + " len=28 image=" + std::to_string(length) + " -> " +
                Cut(s, "before the digest"));
        });
  });
}

// The length comes from the request header, not from a length word, so the content follows byte 24
// directly. A failed upload is logged without a reply; a stored one is logged only once the
// outcome of its reply is known.
void ReceivePackage(Session& session, const std::string& prefix, uint32_t length) {
  const std::string what = prefix + " package";
  ReceiveUpload(
      session, session.Device().root / kPackageFile, length, nullptr, nullptr,
      [what, length](Session& s, int64_t got, bool stored, const std::string& why) {
        const std::string head = what + " len=" + std::to_string(24 + got) +
                                 " package=" + std::to_string(length) + " -> ";
        if (!stored) {
          s.Log(head + why);
          return;
        }
        // The services close before the reply goes out, so a client that
        // has the reply finds the device away already (this connection
        // stays open until answered).
        s.Host().RestartAfterUpgrade(s.Device());
        AfterReplyDelay(s, [head](Session& s) {
          std::vector<unsigned char> reply(4);
          EncodeFixed32(reply.data(), 1);
          Answer(s, std::move(reply), [head](Session& s, const std::string& outcome) {
            s.Log(head + "stored " + std::string(kPackageFile) + ", " + outcome + " 1");
          });
        });
      });
}

// The reply has the same size whatever the version's length: shorter text is padded with zeros,
// longer text is cut at kVersionReplySize / 2 units. u"1.0" begins 31 00 2e 00 30 00.
std::vector<unsigned char> VersionReply(const std::u16string& version) {
  std::vector<unsigned char> reply(kVersionReplySize, 0);
  const std::size_t units = std::min<std::size_t>(version.size(), kVersionReplySize / 2);
  for (std::size_t i = 0; i < units; ++i) {
    reply[2 * i] = static_cast<unsigned char>(version[i]);
    reply[2 * i + 1] = static_cast<unsigned char>(version[i] >> 8);
  }
  return reply;
}

// A request that awaits a reply: after the device's delay, the reply goes
// out as its faults allow and the line ends with the outcome and tail.
void Reply(Session& session, std::vector<unsigned char> reply, const std::string& head,
           const std::string& tail) {
  // `mutable` lets the callback move `reply` out of its capture; in a const closure the move would
  // silently become a copy.
  AfterReplyDelay(session, [reply = std::move(reply), head, tail](Session& s) mutable {
    Answer(s, std::move(reply), [head, tail](Session& s, const std::string& outcome) {
      s.Log(head + outcome + tail);
    });
  });
}

void OnRequestHeader(Session& session, const unsigned char* raw) {
  RequestHeader header;
  if (!DecodeRequestHeader(raw, &header)) {
    // The magic is the header's first word, so it is decoded again from `raw` for the log. The
    // request ends here without a reply or a state change.
    session.Log("34918 " + Hex(header.command) + " len=24 -> refused: bad magic " +
                Hex(DecodeFixed32(raw)));
    return;
  }
  const std::string prefix = "34918 " + Hex(header.command);
  switch (header.command) {
    case kCmdSetDeviceNumber:
      ReceiveDeviceNumber(session, prefix);
      return;
    case kCmdReset:
    case kCmdRestart: {
      const bool reset = header.command == kCmdReset;
      session.Host().ChangeState(session.Device(), [&](DeviceState& state) {
        // The conditional yields the field itself, not a copy, so the increment lands in the
        // device's state.
        ++(reset ? state.resets : state.restarts);
      });
      session.Log(prefix + (reset ? " reset" : " restart") + " len=24 -> ok");
      return;
    }
    case kCmdUploadConfiguration:
      ReceiveDocument(session, prefix);
      return;
    case kCmdUpgradeImage:
      ReceiveImage(session, prefix);
      return;
    case kCmdUpgradePackage:
      ReceivePackage(session, prefix, header.lengthOrValue);
      return;
    case kCmdReadVersion: {
      const std::u16string& version = session.Device().version;
      // The reply bytes are built now, before the delay, so they hold the version as it was when
      // the request arrived.
      Reply(session, VersionReply(version), prefix + " read-version len=24 -> ",
            " " + Printable(version));
      return;
    }
    case kCmdSetSpeakerMode: {
      const auto mode = static_cast<int32_t>(header.parameter);
      // The mode is recorded whatever the device is set to answer: speakerReply alone decides the
      // reply.
      session.Host().ChangeState(session.Device(),
                                 [&](DeviceState& state) { state.speakerMode = mode; });
      const int32_t answer = session.Device().speakerReply;
      std::vector<unsigned char> reply(4);
      EncodeFixed32(reply.data(), static_cast<uint32_t>(answer));
      Reply(session, std::move(reply),
            prefix + " speaker-mode len=24 mode=" + std::to_string(mode) + " -> ",
            " " + std::to_string(answer));
      return;
    }
    case kCmdSetRingDuration: {
      const auto seconds = static_cast<int32_t>(header.lengthOrValue);
      session.Host().ChangeState(session.Device(),
                                 [&](DeviceState& state) { state.ringSeconds = seconds; });
      std::vector<unsigned char> reply(4, 0);
      const std::string& ring = session.Device().ringReply;
      // Exactly four bytes go out: "DOOK" fills them, a shorter text keeps trailing zeros and a
      // longer one is cut.
      std::copy_n(ring.begin(), std::min<std::size_t>(4, ring.size()), reply.begin());
      // Must be built before the next statement moves `reply` away.
      const std::string tail = " " + std::string(reply.begin(), reply.end());
      Reply(session, std::move(reply),
            prefix + " ring-duration len=24 seconds=" + std::to_string(seconds) + " -> ", tail);
      return;
    }
    default:
      session.Log(prefix + " len=24 -> refused: unknown command");
      return;
  }
}

}  // namespace

// Nothing is dispatched until all kRequestHeaderSize bytes are in; a shorter header is only
// logged, with the count that arrived.
void StartCommandService(Session& session) {
  session.Read(kRequestHeaderSize, OnRequestHeader, [](Session& s, std::size_t got) {
    s.Log("34918 header len=" + std::to_string(got) + " -> " + Cut(s, "before a whole header"));
  });
}

}  // namespace moravel::devsim
