// A stand-in intercom device: the command service (TCP 34918) and the file
// service (TCP 8765) on one IPv4 address, answering as a real extension or
// host does, with fault knobs for tests and rehearsal. Files live only under
// the root folder given at start.
//
// Threads: Start() opens the listeners and runs one accept thread per service
// and one thread per connection, so several clients are served at once.
// Stop() (also run by the destructor) ends every thread; State() may be read
// from any thread. The log callback is called from the connection threads,
// one line per request, never two at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace moravel::devsim {

struct DeviceSimulatorOptions {
  std::string listenAddress;  // dotted IPv4, e.g. "127.0.0.1"
  std::filesystem::path root; // an existing folder; device paths map inside it
  std::u16string version = u"devsim 1.0";
  int32_t speakerReply = 1;        // the value answered to a speaker-mode request
  std::string ringReply = "DOOK";  // "DOOK" or "FAIL"
  // Faults.
  uint16_t refusePort = 0;          // this service is not opened (connections refused)
  bool neverAnswer = false;         // accept, then neither read nor answer
  bool closeBeforeReply = false;    // read the request, close without answering
  bool shortReply = false;          // answer all but the last byte, then close
  int64_t closeDownloadAfter = -1;  // send this many content bytes, then close
  // Where the request lines go; standard output when empty.
  std::function<void(const std::string&)> log;
};

// What the device has taken so far; the files it stored are under the root.
struct DeviceState {
  std::u16string deviceNumber;
  int32_t speakerMode = -1;
  int32_t ringSeconds = -1;
  int resets = 0;
  int restarts = 0;      // command 0xA1007
  int hostRestarts = 0;  // file service 5005 with the right confirmation
  int requests = 0;      // every request line logged
};

// Where the command service keeps what it is sent, relative to the root.
inline constexpr std::string_view kConfigurationFile = "command/test.xml";
inline constexpr std::string_view kImageFile = "command/Image.dd";
inline constexpr std::string_view kPackageFile = "command/update.rar";

// Maps a device path such as "\\UserDev\\test.xml" to a file under root.
// Backslashes and slashes separate components; empty and "." components are
// skipped. Refused (false, *why set): an empty path, "..", a drive or stream
// prefix (':'), a leading "/" or "\\\\" (absolute or network path), a NUL
// inside the path, or a result that resolves outside root through a link.
bool MapDevicePath(const std::filesystem::path& root, std::u16string_view devicePath,
                   bool hasInnerZero, std::filesystem::path* out, std::string* why);

class DeviceSimulator {
 public:
  explicit DeviceSimulator(DeviceSimulatorOptions options);
  ~DeviceSimulator();
  DeviceSimulator(const DeviceSimulator&) = delete;
  DeviceSimulator& operator=(const DeviceSimulator&) = delete;

  // Opens the services; false with *error set when the address does not parse,
  // the root is no folder or a port cannot be bound.
  bool Start(std::string* error);
  // Closes the listeners and every connection, and waits for all threads.
  void Stop();

  DeviceState State() const;
  // Waits until at least count requests have been handled and logged (a
  // client's send can finish before the device has stored what it sent);
  // false when timeoutMs passed first.
  bool WaitForRequests(int count, int timeoutMs) const;

 private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace moravel::devsim
