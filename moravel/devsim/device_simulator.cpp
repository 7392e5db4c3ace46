#include "moravel/devsim/device_simulator.h"


#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "moravel/link/command_messages.h"
#include "moravel/link/file_transfer.h"
#include "moravel/link/image_upgrade.h"
#include "moravel/link/md5_digest.h"
#include "moravel/link/platform_socket.h"
#include "moravel/link/utf8_text.h"

namespace moravel::devsim {
namespace {

namespace fs = std::filesystem;
using platform::SocketHandle;

constexpr int kListenBacklog = 16;
constexpr int32_t kAcceptPollMs = 100;
constexpr int kCopyChunk = 64 * 1024;

// Blocking reads and writes on an accepted socket; false when the peer closed
// or the socket failed (Stop() shuts sockets down to end these).
bool ReadExact(SocketHandle socket, void* buffer, int64_t length, int64_t* got = nullptr) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  int64_t done = 0;
  while (done < length) {
    int32_t moved = 0;
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(length - done, 1 << 20));
    if (platform::RecvSome(socket, bytes + done, want, &moved) != platform::IoStatus::kDone ||
        moved == 0) {
      if (got != nullptr) *got = done;
      return false;
    }
    done += moved;
  }
  if (got != nullptr) *got = done;
  return true;
}

bool WriteAll(SocketHandle socket, const void* data, int64_t length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  int64_t done = 0;
  while (done < length) {
    int32_t moved = 0;
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(length - done, 1 << 20));
    if (platform::SendSome(socket, bytes + done, want, &moved) != platform::IoStatus::kDone ||
        moved == 0) {
      return false;
    }
    done += moved;
  }
  return true;
}

// Waits until the client closes (or Stop() shuts the socket down).
void DrainUntilClosed(SocketHandle socket) {
  unsigned char sink[4096];
  int32_t moved = 0;
  while (platform::RecvSome(socket, sink, sizeof sink, &moved) == platform::IoStatus::kDone &&
         moved > 0) {
  }
}

// Log lines show device texts as UTF-8 with control characters escaped, so a
// hostile path cannot forge a line.
std::string Printable(std::u16string_view text) {
  std::string out;
  for (char ch : ToUtf8(text)) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Receives length bytes into a temporary file beside target and renames it
// over target only when all arrived; the optional digest context sees every
// byte. Returns the bytes received.
int64_t ReceiveToFile(SocketHandle socket, const fs::path& target, int64_t length,
                      Md5Digest* digest, bool* stored, std::string* why) {
  *stored = false;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  fs::path temporary = target;
  temporary += ".part";
  FilePtr out(std::fopen(temporary.c_str(), "wb"));
  std::vector<unsigned char> buffer(kCopyChunk);
  int64_t received = 0;
  bool writeFailed = !out;
  while (received < length) {
    const int64_t want = std::min<int64_t>(length - received, kCopyChunk);
    int64_t got = 0;
    const bool whole = ReadExact(socket, buffer.data(), want, &got);
    if (digest != nullptr) digest->Update(buffer.data(), static_cast<size_t>(got));
    if (out && std::fwrite(buffer.data(), 1, got, out.get()) != static_cast<size_t>(got)) {
      writeFailed = true;
    }
    received += got;
    if (!whole) break;
  }
  if (out && std::fclose(out.release()) != 0) writeFailed = true;
  if (received < length) {
    *why = "closed early";
  } else if (writeFailed) {
    *why = "cannot write " + target.string();
  } else {
    fs::rename(temporary, target, ec);
    if (ec) {
      *why = "cannot write " + target.string();
    } else {
      *stored = true;
    }
  }
  if (!*stored) fs::remove(temporary, ec);
  return received;
}

}  // namespace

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
  if (devicePath.front() == u'/' || devicePath.substr(0, 2) == u"\\\\") {
    *why = "absolute path";
    return false;
  }
  if (devicePath.find(u':') != std::u16string_view::npos) {
    *why = "drive or stream prefix";
    return false;
  }
  fs::path mapped = root;
  bool any = false;
  size_t start = 0;
  while (start <= devicePath.size()) {
    size_t end = devicePath.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = devicePath.size();
    const std::u16string_view part = devicePath.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      *why = "path leaves the root";
      return false;
    }
    mapped /= fs::path(ToUtf8(part));
    any = true;
  }
  if (!any) {
    *why = "no file name";
    return false;
  }
  // A link inside the root must not lead out of it either.
  std::error_code ec;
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

class DeviceSimulator::Impl {
 public:
  explicit Impl(DeviceSimulatorOptions options) : m_options(std::move(options)) {}
  ~Impl() { Stop(); }

  bool Start(std::string* error) {
    const uint32_t address = platform::ParseIpv4Address(m_options.listenAddress.c_str());
    if (address == platform::kAddressNone) {
      *error = "not an IPv4 address: " + m_options.listenAddress;
      return false;
    }
    std::error_code ec;
    if (!fs::is_directory(m_options.root, ec)) {
      *error = "root is not a folder: " + m_options.root.string();
      return false;
    }
    for (uint16_t port : {kCommandPort, kFilePort}) {
      if (port == m_options.refusePort) continue;
      const SocketHandle listener = platform::ListenTcp(address, port, kListenBacklog);
      if (listener == platform::kInvalidSocket) {
        *error = "cannot listen on " + m_options.listenAddress + ":" + std::to_string(port) +
                 ": " + platform::LastSocketErrorText();
        Stop();
        return false;
      }
      m_listeners.push_back(listener);
      m_acceptors.emplace_back([this, listener, port] { AcceptLoop(listener, port); });
    }
    return true;
  }

  void Stop() {
    m_stopping = true;
    for (std::thread& acceptor : m_acceptors) acceptor.join();
    m_acceptors.clear();
    for (SocketHandle listener : m_listeners) platform::CloseSocket(listener);
    m_listeners.clear();
    {
      std::lock_guard<std::mutex> lock(m_connectionsMutex);
      for (SocketHandle socket : m_openSockets) platform::ShutdownSocket(socket);
    }
    for (Connection& connection : m_connections) connection.thread.join();
    m_connections.clear();
  }

  DeviceState State() const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_state;
  }

  bool WaitForRequests(int count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_stateMutex);
    return m_requestLogged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return m_state.requests >= count; });
  }

 private:
  struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void AcceptLoop(SocketHandle listener, uint16_t port) {
    while (!m_stopping) {
      ReapFinished();
      const SocketHandle socket = platform::AcceptTcp(listener, kAcceptPollMs);
      if (socket == platform::kInvalidSocket) continue;
      std::lock_guard<std::mutex> lock(m_connectionsMutex);
      if (m_stopping) {
        platform::CloseSocket(socket);
        break;
      }
      m_openSockets.insert(socket);
      auto done = std::make_shared<std::atomic<bool>>(false);
      m_connections.push_back({std::thread([this, socket, port, done] {
                                 Serve(socket, port);
                                 {
                                   std::lock_guard<std::mutex> lock(m_connectionsMutex);
                                   m_openSockets.erase(socket);
                                 }
                                 platform::CloseSocket(socket);
                                 *done = true;
                               }),
                               done});
    }
  }

  void ReapFinished() {
    std::list<Connection> finished;
    {
      std::lock_guard<std::mutex> lock(m_connectionsMutex);
      for (auto it = m_connections.begin(); it != m_connections.end();) {
        auto next = std::next(it);
        if (*it->done) finished.splice(finished.end(), m_connections, it);
        it = next;
      }
    }
    for (Connection& connection : finished) connection.thread.join();
  }

  void Serve(SocketHandle socket, uint16_t port) {
    if (m_options.neverAnswer) {
      Log(std::to_string(port) + " connection -> never answered (fault)");
      DrainUntilClosed(socket);
      return;
    }
    if (port == kCommandPort) {
      ServeCommand(socket);
    } else {
      ServeFile(socket);
    }
  }

  void Log(const std::string& line) {
    {
      std::lock_guard<std::mutex> lock(m_logMutex);
      if (m_options.log) {
        m_options.log(line);
      } else {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
      }
    }
    {
      std::lock_guard<std::mutex> lock(m_stateMutex);
      ++m_state.requests;
    }
    m_requestLogged.notify_all();
  }

  // Sends a reply as the fault knobs say; returns the outcome text.
  std::string Reply(SocketHandle socket, const void* data, int64_t length) {
    if (m_options.closeBeforeReply) return "closed before reply (fault)";
    if (m_options.shortReply) {
      WriteAll(socket, data, length - 1);
      return "short reply " + std::to_string(length - 1) + " of " + std::to_string(length) +
             " bytes (fault)";
    }
    return WriteAll(socket, data, length) ? "answered" : "reply not sent";
  }

  void ServeCommand(SocketHandle socket) {
    unsigned char raw[kRequestHeaderSize];
    int64_t got = 0;
    if (!ReadExact(socket, raw, kRequestHeaderSize, &got)) {
      Log("34918 header len=" + std::to_string(got) + " -> closed before a whole header");
      return;
    }
    RequestHeader header;
    if (!DecodeRequestHeader(raw, &header)) {
      Log("34918 " + Hex(header.command) + " len=24 -> refused: bad magic " +
          Hex(DecodeFixed32(raw)));
      return;
    }
    const std::string prefix = "34918 " + Hex(header.command);
    switch (header.command) {
      case kCmdSetDeviceNumber: {
        unsigned char body[kDeviceNumberBodySize];
        if (!ReadExact(socket, body, sizeof body, &got)) {
          Log(prefix + " set-device-number len=" + std::to_string(24 + got) + " -> closed early");
          return;
        }
        std::u16string number;
        for (int i = 0; i < kDeviceNumberUnits; ++i) {
          number.push_back(static_cast<char16_t>(body[2 * i] | (body[2 * i + 1] << 8)));
        }
        {
          std::lock_guard<std::mutex> lock(m_stateMutex);
          m_state.deviceNumber = number;
        }
        Log(prefix + " set-device-number len=56 -> ok number=" + Printable(number));
        return;
      }
      case kCmdReset:
      case kCmdRestart: {
        const bool reset = header.command == kCmdReset;
        {
          std::lock_guard<std::mutex> lock(m_stateMutex);
          ++(reset ? m_state.resets : m_state.restarts);
        }
        Log(prefix + (reset ? " reset" : " restart") + " len=24 -> ok");
        return;
      }
      case kCmdUploadConfiguration:
        ReceiveDocument(socket, prefix);
        return;
      case kCmdUpgradeImage:
        ReceiveImage(socket, prefix);
        return;
      case kCmdUpgradePackage:
        ReceivePackage(socket, prefix, header.lengthOrValue);
        return;
      case kCmdReadVersion: {
        unsigned char reply[kVersionReplySize] = {};
        const size_t units = std::min<size_t>(m_options.version.size(), kVersionReplySize / 2);
        for (size_t i = 0; i < units; ++i) {
          reply[2 * i] = static_cast<unsigned char>(m_options.version[i]);
          reply[2 * i + 1] = static_cast<unsigned char>(m_options.version[i] >> 8);
        }
        Log(prefix + " read-version len=24 -> " + Reply(socket, reply, sizeof reply) + " " +
            Printable(m_options.version));
        return;
      }
      case kCmdSetSpeakerMode: {
        {
          std::lock_guard<std::mutex> lock(m_stateMutex);
          m_state.speakerMode = static_cast<int32_t>(header.parameter);
        }
        unsigned char reply[4];
        EncodeFixed32(reply, static_cast<uint32_t>(m_options.speakerReply));
        Log(prefix + " speaker-mode len=24 mode=" +
            std::to_string(static_cast<int32_t>(header.parameter)) + " -> " +
            Reply(socket, reply, 4) + " " + std::to_string(m_options.speakerReply));
        return;
      }
      case kCmdSetRingDuration: {
        {
          std::lock_guard<std::mutex> lock(m_stateMutex);
          m_state.ringSeconds = static_cast<int32_t>(header.lengthOrValue);
        }
        char reply[4] = {};
        std::memcpy(reply, m_options.ringReply.data(), std::min<size_t>(4, m_options.ringReply.size()));
        Log(prefix + " ring-duration len=24 seconds=" +
            std::to_string(static_cast<int32_t>(header.lengthOrValue)) + " -> " +
            Reply(socket, reply, 4) + " " + std::string(reply, 4));
        return;
      }
      default:
        Log(prefix + " len=24 -> refused: unknown command");
        return;
    }
  }

  bool ReadLengthWord(SocketHandle socket, const std::string& what, int32_t* length) {
    unsigned char word[4];
    if (!ReadExact(socket, word, 4)) {
      Log(what + " len=24 -> closed before the length word");
      return false;
    }
    *length = static_cast<int32_t>(DecodeFixed32(word));
    if (*length < 0) {
      Log(what + " len=28 -> refused: negative length " + std::to_string(*length));
      return false;
    }
    return true;
  }

  void ReceiveDocument(SocketHandle socket, const std::string& prefix) {
    const std::string what = prefix + " configuration";
    int32_t length = 0;
    if (!ReadLengthWord(socket, what, &length)) return;
    bool stored = false;
    std::string why;
    const int64_t got =
        ReceiveToFile(socket, m_options.root / kConfigurationFile, length, nullptr, &stored, &why);
    Log(what + " len=" + std::to_string(28 + got) + " document=" + std::to_string(length) +
        " -> " + (stored ? "stored " + std::string(kConfigurationFile) + ", restarting" : why));
  }

  void ReceiveImage(SocketHandle socket, const std::string& prefix) {
    const std::string what = prefix + " image";
    int32_t length = 0;
    if (!ReadLengthWord(socket, what, &length)) return;
    unsigned char block[kDigestBlockSize];
    if (!ReadExact(socket, block, sizeof block)) {
      Log(what + " len=28 image=" + std::to_string(length) + " -> closed before the digest");
      return;
    }
    Md5Digest md5;
    const fs::path target = m_options.root / kImageFile;
    bool stored = false;
    std::string why;
    const int64_t got = ReceiveToFile(socket, target, length, &md5, &stored, &why);
    std::string outcome = why;
    if (stored) {
      // The digest block the image must carry: its MD5 in hex for a full-size
      // image, all zero for any other size (which no real device installs).
      unsigned char expected[kDigestBlockSize] = {};
      if (length == kDigestedImageLength) {
        Md5Value digest{};
        const unsigned size = md5.Finish(digest) ? digest.size() : 0;
        static constexpr char kHex[] = "0123456789abcdef";
        for (unsigned i = 0; i < size; ++i) {
          expected[4 * i] = static_cast<unsigned char>(kHex[digest[i] >> 4]);
          expected[4 * i + 2] = static_cast<unsigned char>(kHex[digest[i] & 0x0f]);
        }
      }
      std::error_code ec;
      if (std::memcmp(expected, block, sizeof block) != 0) {
        fs::remove(target, ec);
        outcome = "refused: digest mismatch";
      } else if (length != kDigestedImageLength) {
        fs::remove(target, ec);
        outcome = "refused: image is not " + std::to_string(kDigestedImageLength) + " bytes";
      } else {
        outcome = "digest ok, stored " + std::string(kImageFile) + ", restarting";
      }
    }
    Log(what + " len=" + std::to_string(94 + got) + " image=" + std::to_string(length) + " -> " +
        outcome);
  }

  void ReceivePackage(SocketHandle socket, const std::string& prefix, uint32_t length) {
    const std::string what = prefix + " package";
    bool stored = false;
    std::string why;
    const int64_t got =
        ReceiveToFile(socket, m_options.root / kPackageFile, length, nullptr, &stored, &why);
    std::string outcome = why;
    if (stored) {
      unsigned char reply[4];
      EncodeFixed32(reply, 1);
      outcome = "stored " + std::string(kPackageFile) + ", " + Reply(socket, reply, 4) + " 1";
    }
    Log(what + " len=" + std::to_string(24 + got) + " package=" + std::to_string(length) +
        " -> " + outcome);
  }

  void ServeFile(SocketHandle socket) {
    unsigned char raw[kNetHeaderSize];
    int64_t got = 0;
    if (!ReadExact(socket, raw, 4, &got)) {
      Log("8765 header len=" + std::to_string(got) + " -> closed before a command word");
      return;
    }
    const uint32_t word = DecodeFixed32(raw);
    if (word == kRestartHostCommandWord) {
      ServeRestart(socket);
      return;
    }
    if (word != kGetFileCommandWord && word != kPutFileCommandWord) {
      Log("8765 " + std::to_string(word) + " len=4 -> refused: unknown command word");
      return;
    }
    if (!ReadExact(socket, raw + 4, kNetHeaderSize - 4, &got)) {
      Log("8765 " + std::to_string(word) + " len=" + std::to_string(4 + got) +
          " -> closed before a whole net_header");
      return;
    }
    const NetHeader header = DecodeNetHeader(raw);
    const bool download = word == kGetFileCommandWord;
    const std::string what = "8765 " + std::to_string(word) + (download ? " get" : " put");
    const std::string pathText = " path=" + Printable(header.devicePath);
    fs::path local;
    std::string why;
    if (!MapDevicePath(m_options.root, header.devicePath, header.pathHasInnerZero, &local,
                       &why)) {
      Log(what + " len=264" + pathText + " -> refused: " + why);
      return;
    }
    if (download) {
      SendFile(socket, what + pathText, local);
    } else {
      if (header.fileLength < 0) {
        Log(what + " len=264" + pathText + " -> refused: negative length");
        return;
      }
      bool stored = false;
      const int64_t received =
          ReceiveToFile(socket, local, header.fileLength, nullptr, &stored, &why);
      Log(what + " len=" + std::to_string(264 + received) + " file=" +
          std::to_string(header.fileLength) + pathText + " -> " + (stored ? "stored" : why));
    }
  }

  void SendFile(SocketHandle socket, const std::string& what, const fs::path& local) {
    std::error_code ec;
    FilePtr in;
    if (fs::is_regular_file(local, ec)) in.reset(std::fopen(local.c_str(), "rb"));
    const uintmax_t size = in ? fs::file_size(local, ec) : 0;
    if (!in || ec || size > static_cast<uintmax_t>(INT32_MAX)) {
      Log(what + " len=264 -> refused: " + (in ? "file too large" : "no such file"));
      return;
    }
    if (m_options.closeBeforeReply) {
      Log(what + " len=264 -> closed before reply (fault)");
      return;
    }
    unsigned char fileHeader[kFileHeaderSize];
    EncodeFileHeader(static_cast<int32_t>(size), fileHeader);
    if (m_options.shortReply) {
      WriteAll(socket, fileHeader, kFileHeaderSize - 1);
      Log(what + " len=264 -> short file_header (fault)");
      return;
    }
    if (!WriteAll(socket, fileHeader, kFileHeaderSize)) {
      Log(what + " len=264 file=" + std::to_string(size) + " -> client went away");
      return;
    }
    const int64_t limit = m_options.closeDownloadAfter >= 0
                              ? std::min<int64_t>(m_options.closeDownloadAfter, size)
                              : static_cast<int64_t>(size);
    std::vector<unsigned char> buffer(kCopyChunk);
    int64_t sent = 0;
    bool ok = true;
    while (sent < limit) {
      const size_t want = static_cast<size_t>(std::min<int64_t>(limit - sent, kCopyChunk));
      const size_t n = std::fread(buffer.data(), 1, want, in.get());
      if (n == 0 || !WriteAll(socket, buffer.data(), static_cast<int64_t>(n))) {
        ok = false;
        break;
      }
      sent += static_cast<int64_t>(n);
    }
    std::string outcome = "sent";
    if (!ok) {
      outcome = "stopped after " + std::to_string(sent) + " bytes";
    } else if (sent < static_cast<int64_t>(size)) {
      outcome = "closed after " + std::to_string(sent) + " bytes (fault)";
    } else {
      // Wait for the client's close so the content is never cut by a reset.
      DrainUntilClosed(socket);
    }
    Log(what + " len=264 file=" + std::to_string(size) + " -> " + outcome);
  }

  void ServeRestart(SocketHandle socket) {
    unsigned char value[4];
    if (!ReadExact(socket, value, 4)) {
      Log("8765 5005 restart len=4 -> closed before the confirmation value");
      return;
    }
    const uint32_t confirmation = DecodeFixed32(value);
    if (confirmation != kRestartConfirmationValue) {
      Log("8765 5005 restart len=8 -> refused: confirmation " + Hex(confirmation));
      return;
    }
    {
      std::lock_guard<std::mutex> lock(m_stateMutex);
      ++m_state.hostRestarts;
    }
    Log("8765 5005 restart len=8 -> restarting");
  }

  DeviceSimulatorOptions m_options;
  std::atomic<bool> m_stopping{false};
  std::vector<SocketHandle> m_listeners;
  std::vector<std::thread> m_acceptors;
  std::mutex m_connectionsMutex;
  std::list<Connection> m_connections;
  std::set<SocketHandle> m_openSockets;
  mutable std::mutex m_stateMutex;
  mutable std::condition_variable m_requestLogged;
  DeviceState m_state;
  std::mutex m_logMutex;
};

DeviceSimulator::DeviceSimulator(DeviceSimulatorOptions options)
    : m_impl(std::make_unique<Impl>(std::move(options))) {}

DeviceSimulator::~DeviceSimulator() = default;

bool DeviceSimulator::Start(std::string* error) { return m_impl->Start(error); }

void DeviceSimulator::Stop() { m_impl->Stop(); }

DeviceState DeviceSimulator::State() const { return m_impl->State(); }

bool DeviceSimulator::WaitForRequests(int count, int timeoutMs) const {
  return m_impl->WaitForRequests(count, timeoutMs);
}

}  // namespace moravel::devsim
