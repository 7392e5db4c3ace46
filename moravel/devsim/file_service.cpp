// The file service (TCP 8765): a command word, then a net_header for a
// download or an upload, or the confirmation value of a host restart. Also
// the device-path mapping and the atomic storing of what is uploaded.
#include <array>
#include <system_error>

#include "common/platform/file_open.h"
#include "moravel/devsim/disk_writer.h"
#include "moravel/devsim/fleet.h"
#include "moravel/devsim/log_text.h"
#include "moravel/devsim/services.h"
#include "moravel/link/command_messages.h"
#include "moravel/link/file_transfer.h"
#include "moravel/link/utf8_text.h"

namespace moravel::devsim {

namespace fs = std::filesystem;

// Turns a path sent by a client into one below root. On refusal it returns false with the reason
// in *why and leaves *out alone; on success *out is the joined path, not the one with links
// resolved.
bool MapDevicePath(const fs::path& root, std::u16string_view devicePath, bool hasInnerZero,
                   fs::path* out, std::string* why) {
  if (hasInnerZero || devicePath.find(u'\0') != std::u16string_view::npos) {
    *why = "NUL in path";
    return false;
  }
  if (devicePath.empty()) {
    *why = "empty path";
    return false;
  }
  // A single leading backslash is not refused here: in "\a\b" the first part is empty and skipped
  // below, which gives a/b under the root.
  if (devicePath.front() == u'/' || devicePath.substr(0, 2) == u"\\\\") {
    *why = "absolute path";
    return false;
  }
  // Besides streams, this stops a part such as "C:", which on Windows would replace the root when
  // appended.
  if (devicePath.find(u':') != std::u16string_view::npos) {
    *why = "drive or stream prefix";
    return false;
  }
  fs::path mapped = root;
  bool any = false;
  size_t start = 0;
  // Both slashes separate parts, and empty or "." parts are skipped: "logs\.\a.txt" becomes
  // logs/a.txt. The last part sets start to size + 1, which ends the loop.
  while (start <= devicePath.size()) {
    size_t end = devicePath.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = devicePath.size();
    const std::u16string_view part = devicePath.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == u".") continue;
    // Refused wherever it stands, even in "a/../b", which would stay inside the root.
    if (part == u"..") {
      *why = "path leaves the root";
      return false;
    }
    mapped /= common::PathFromUtf8(ToUtf8(part));
    any = true;
  }
  // Input such as "." or "./" has only skipped parts and would otherwise name the root itself.
  if (!any) {
    *why = "no file name";
    return false;
  }
  // A link inside the root must not lead out of it either.
  std::error_code ec;
  // weakly_canonical resolves the part of the path that exists and keeps the rest, so a file yet
  // to be created passes too. Relative to the resolved root, a first part of ".." means a link led
  // outside.
  const fs::path realRoot = fs::weakly_canonical(root, ec);
  const fs::path realMapped = ec ? fs::path() : fs::weakly_canonical(mapped, ec);
  const fs::path relative = ec ? fs::path() : realMapped.lexically_relative(realRoot);
  if (ec || relative.empty() || *relative.begin() == ".." || relative == ".") {
    *why = "path leaves the root";
    return false;
  }
  *out = mapped;
  return true;
}

// Receives length bytes into target and calls then once the disk work is finished. Both digest and
// verdict may be null. The target is replaced only if every byte came, verdict gave no refusal and
// the writing succeeded.
void ReceiveUpload(Session& session, const fs::path& target, int64_t length, DigestContext digest,
                   UploadVerdict verdict, UploadDone then) {
  // The disk work goes to the writer threads; a failed open or write sticks
  // in the upload, and the bytes are still read, so the log tells how many
  // came.
  std::shared_ptr<StoredUpload> upload = session.Host().Disk().Begin(target);
  session.Receive(
      length,
      [upload, digest](const unsigned char* bytes, std::size_t size) {
        // Updated as the bytes arrive, so the digest covers the whole content by the time verdict
        // is asked.
        if (digest) digest->Update(bytes, size);
        upload->Append(bytes, size);
      },
      [upload, length, verdict = std::move(verdict), then = std::move(then)](Session& s,
                                                                          int64_t got) {
        std::string cut;
        if (got < length) cut = s.TimedOut() ? "timed out" : "closed early";
        // The verdict is asked only for a complete upload; a digest over part of the content would
        // say nothing.
        const std::string refusal = cut.empty() && verdict ? verdict() : std::string();
        upload->Finish(cut.empty() && refusal.empty());
        // The commit runs on a writer thread and can still fail, so the outcome is reported only
        // after Finished(), which is also when Error() may be read.
        s.Await([upload] { return upload->Finished(); },
                [upload, got, cut, refusal, then](Session& s) {
                  // One reason is reported: a cut transfer comes before a disk failure, and that
                  // before a refusal by the verdict.
                  std::string why = cut;
                  if (why.empty() && !upload->Error().empty()) {
                    why = "cannot write " + upload->Error();
                  }
                  if (why.empty()) why = refusal;
                  then(s, got, why.empty(), why);
                });
      },
      [upload] { return upload->Backlogged(); });
}

namespace {

// Gives, for example, "timed out before a command word" or "closed before a command word".
std::string Cut(Session& session, const char* what) {
  return (session.TimedOut() ? "timed out " : "closed ") + std::string(what);
}

// Sends a header with the file's size, then the content. The size travels as an int32_t, so
// anything above INT32_MAX is refused before a byte goes out.
void SendDeviceFile(Session& session, const std::string& what, const fs::path& local) {
  std::error_code ec;
  FilePtr in;
  if (fs::is_regular_file(local, ec)) in.reset(common::OpenFile(local, "rb"));
  const uintmax_t size = in ? fs::file_size(local, ec) : 0;
  if (!in || ec || size > static_cast<uintmax_t>(INT32_MAX)) {
    session.Log(what + " len=264 -> refused: " + (in ? "file too large" : "no such file"));
    return;
  }
  const DeviceFaults& faults = session.Device().faults;
  if (faults.closeBeforeReply) {
    session.Log(what + " len=264 -> closed before reply (fault)");
    return;
  }
  std::vector<unsigned char> fileHeader(kFileHeaderSize);
  EncodeFileHeader(static_cast<int32_t>(size), fileHeader.data());
  if (faults.shortReply) {
    // One byte less than a whole header, and no content after it.
    fileHeader.pop_back();
    session.Send(std::move(fileHeader), [what](Session& s, bool) {
      s.Log(what + " len=264 -> short file_header (fault)");
    });
    return;
  }
  const auto whole = static_cast<int64_t>(size);
  // The header still announces the whole size. For a file of 5000 bytes, closeDownloadAfter = 1000
  // stops after 1000; 9000 is cut to 5000, which counts as a normal download, and a negative value
  // turns the fault off.
  const int64_t limit =
      faults.closeDownloadAfter >= 0 ? std::min<int64_t>(faults.closeDownloadAfter, whole) : whole;
  const std::string head = what + " len=264 file=" + std::to_string(size) + " -> ";
  // The shared pointer keeps this callback copyable and lets the file be moved out of it, although
  // captures are const in a lambda that is not mutable.
  session.Send(std::move(fileHeader), [head, whole, limit, in = std::make_shared<FilePtr>(
                                                               std::move(in))](Session& s, bool sent) {
    if (!sent) {
      s.Log(head + "client went away");
      return;
    }
    s.SendFile(std::move(*in), limit, [head, whole, limit](Session& s, int64_t done, bool ok) {
      if (!ok) {
        s.Log(head + "stopped after " + std::to_string(done) + " bytes");
      } else if (limit < whole) {
        s.Log(head + "closed after " + std::to_string(done) + " bytes (fault)");
      } else {
        // Wait for the client's close so the content is never cut by a reset.
        s.Drain([head](Session& s) { s.Log(head + "sent"); });
      }
    });
  });
}

// Handles get and put alike up to the path check; OnCommandWord lets no other word through. The
// raw bytes are the whole header, command word included.
void OnNetHeader(Session& session, uint32_t word, const unsigned char* raw) {
  const NetHeader header = DecodeNetHeader(raw);
  const bool download = word == kGetFileCommandWord;
  const std::string what = "8765 " + std::to_string(word) + (download ? " get" : " put");
  const std::string pathText = " path=" + Printable(header.devicePath);
  fs::path local;
  std::string why;
  if (!MapDevicePath(session.Device().root, header.devicePath, header.pathHasInnerZero, &local,
                     &why)) {
    session.Log(what + " len=264" + pathText + " -> refused: " + why);
    return;
  }
  if (download) {
    // The reply may come after this function has returned, so the callback holds its own copies of
    // the text and the path.
    AfterReplyDelay(session, [what = what + pathText, local](Session& s) {
      SendDeviceFile(s, what, local);
    });
    return;
  }
  // The length field is signed on the wire. It matters only for an upload; a download never looks
  // at it.
  if (header.fileLength < 0) {
    session.Log(what + " len=264" + pathText + " -> refused: negative length");
    return;
  }
  const int32_t length = header.fileLength;
  // With no digest and no verdict, a plain upload is stored once all its bytes have come and been
  // written. The logged len counts the header too: 100 bytes received give 364.
  ReceiveUpload(session, local, length, nullptr, nullptr,
                [what, pathText, length](Session& s, int64_t got, bool stored,
                                         const std::string& why) {
                  s.Log(what + " len=" + std::to_string(264 + got) + " file=" +
                        std::to_string(length) + pathText + " -> " + (stored ? "stored" : why));
                });
}

void OnRestartConfirmation(Session& session, const unsigned char* value) {
  const uint32_t confirmation = DecodeFixed32(value);
  if (confirmation != kRestartConfirmationValue) {
    session.Log("8765 5005 restart len=8 -> refused: confirmation " + Hex(confirmation));
    return;
  }
  // Changed before the request is logged, so a caller released by WaitForRequests already sees the
  // restart counted.
  session.Host().ChangeState(session.Device(), [](DeviceState& state) { ++state.hostRestarts; });
  session.Log("8765 5005 restart len=8 -> restarting");
}

// Chooses what to read next: 4 more bytes for a restart, the rest of the net_header for a get or
// put, nothing for an unknown word.
void OnCommandWord(Session& session, const unsigned char* raw) {
  const uint32_t word = DecodeFixed32(raw);
  if (word == kRestartHostCommandWord) {
    session.Read(4, OnRestartConfirmation, [](Session& s, std::size_t) {
      s.Log("8765 5005 restart len=4 -> " + Cut(s, "before the confirmation value"));
    });
    return;
  }
  if (word != kGetFileCommandWord && word != kPutFileCommandWord) {
    session.Log("8765 " + std::to_string(word) + " len=4 -> refused: unknown command word");
    return;
  }
  // The command word is also the first 4 bytes of the net_header. It is copied because the rest
  // arrives in a later callback, which puts both pieces together for decoding.
  std::array<unsigned char, 4> first;
  std::copy_n(raw, 4, first.begin());
  session.Read(
      kNetHeaderSize - 4,
      [word, first](Session& s, const unsigned char* rest) {
        std::array<unsigned char, kNetHeaderSize> whole;
        std::copy(first.begin(), first.end(), whole.begin());
        std::copy_n(rest, kNetHeaderSize - 4, whole.begin() + 4);
        OnNetHeader(s, word, whole.data());
      },
      [word](Session& s, std::size_t got) {
        // Includes the command word already read: 100 bytes of the rest are logged as len=104.
        s.Log("8765 " + std::to_string(word) + " len=" + std::to_string(4 + got) + " -> " +
              Cut(s, "before a whole net_header"));
      });
}

}  // namespace

// Only asks for the first 4 bytes and returns; each later step is started by the callback of the
// one before it. The second callback handles a connection that ends or times out before those 4
// bytes are there.
void StartFileService(Session& session) {
  session.Read(4, OnCommandWord, [](Session& s, std::size_t got) {
    s.Log("8765 header len=" + std::to_string(got) + " -> " + Cut(s, "before a command word"));
  });
}

}  // namespace moravel::devsim
