// A stand-in intercom device, or a fleet of them: the command service
// (TCP 34918) and the file service (TCP 8765) on each listed IPv4 address,
// answering as a real extension or host does, with fault knobs for tests and
// rehearsal. Files live only under the root folder given at start.
//
// Threads: Start() opens every listener and runs one event-loop thread that
// serves all connections of all devices (no thread per connection); each
// connection is a small state machine, idle ones are closed after
// idleTimeoutMs. Stop() (also run by the destructor) ends the loop; State()
// and WaitForRequests() may be called from any thread. The log callback is
// called from the loop thread, one line per request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace moravel::devsim {

struct DeviceSimulatorOptions {
  // The devices' addresses: one dotted IPv4 address ("127.0.0.1"), or a list
  // of the address-list forms separated by commas ("127.0.1.1-127.0.4.232,
  // 127.0.9.9"); each address is a device of its own, numbered from 1 in the
  // order listed.
  std::string listenAddress;
  // An existing folder. One device keeps its files in it; each device of a
  // fleet in the sub-folder named by its address (created at start).
  std::filesystem::path root;
  // The version text; "%i" stands for the device's number in the list, "%a"
  // for its address, "%%" for "%". At most 32 characters once expanded.
  std::u16string version = u"devsim 1.0";
  int32_t speakerReply = 1;        // the value answered to a speaker-mode request
  std::string ringReply = "DOOK";  // "DOOK" or "FAIL"
  // Every request is answered (or acted on) this long after it arrived whole.
  int replyDelayMs = 0;
  // A device that took an image or a package closes its services for this
  // long (connections are refused), as a real one restarts; -1: it does not.
  int upgradeRestartMs = -1;
  // What it answers afterwards (the "%" forms as in version); empty: the
  // version text stays as it was.
  std::u16string upgradedVersion;
  // A connection on which nothing moves for this long is closed.
  int idleTimeoutMs = 30000;
  // The faults below apply only to these addresses (the forms of
  // listenAddress, each of them served); empty: to every device.
  std::string faulty;
  // Faults.
  uint16_t refusePort = 0;          // this service is not opened (connections refused)
  bool neverAnswer = false;         // accept, then neither read nor answer
  bool closeBeforeReply = false;    // read the request, close without answering
  bool shortReply = false;          // answer all but the last byte, then close
  int64_t closeDownloadAfter = -1;  // send this many content bytes, then close
  // Send everything (replies, file_header, a download's content) one byte
  // at a time, this many milliseconds apart: a device on a dying line that
  // never lets a single wait run out. 0: at full speed.
  int trickleMs = 0;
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
  int upgradeRestarts = 0;  // times it closed its services after an upgrade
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

  // Opens the services; false with *error set when an address does not
  // parse, the root is no folder, a version text is too long, the open-files
  // limit cannot hold every listener or a port cannot be bound.
  bool Start(std::string* error);
  // Closes the listeners and every connection, and ends the loop thread.
  void Stop();

  // The first device's state; State(i) the one of device i (0-based, in the
  // order listed), DeviceCount() how many there are (after Start).
  DeviceState State() const;
  DeviceState State(std::size_t device) const;
  std::size_t DeviceCount() const;
  // Waits until at least count requests (of all devices together) have been
  // handled and logged (a client's send can finish before the device has
  // stored what it sent); false when timeoutMs passed first.
  bool WaitForRequests(int count, int timeoutMs) const;

 private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace moravel::devsim
