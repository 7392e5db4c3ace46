// One accepted connection of the stand-in device: a small state machine that
// the services drive step by step (read so many bytes, receive a payload,
// send, wait, drain) and the event loop moves on when its socket is ready or
// its deadline passes. A step's continuation runs when the step ends; a
// continuation that sets no next step ends the connection.
//
// Owned by the event loop and used on its thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "moravel/devsim/device_simulator.h"
#include "moravel/link/platform_socket.h"

namespace moravel::devsim {

struct SimulatedDevice;
class DiskWriter;

// What the services need from the loop that runs them.
class DeviceHost {
 public:
  // Writes one request line for the device and counts the request.
  virtual void Log(const SimulatedDevice& device, const std::string& line) = 0;
  // Changes the device's state under the lock that State() readers take.
  virtual void ChangeState(SimulatedDevice& device,
                           const std::function<void(DeviceState&)>& change) = 0;
  // The device took an image or a package: it closes its services for a
  // while, as a real one restarts.
  virtual void RestartAfterUpgrade(SimulatedDevice& device) = 0;
  // The connection is about to close its socket: stop waiting on it (so no
  // late report of it can reach the loop after the session is gone).
  virtual void Forget(platform::SocketHandle socket) = 0;
  // Where received files are written, off the loop's thread.
  virtual DiskWriter& Disk() = 0;

 protected:
  ~DeviceHost() = default;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

class Session {
 public:
  using Clock = std::chrono::steady_clock;
  using Step = std::function<void(Session&)>;
  // got: the bytes that had arrived when the peer closed or the time ran out.
  using Cut = std::function<void(Session&, std::size_t got)>;
  using BytesRead = std::function<void(Session&, const unsigned char* bytes)>;
  using Consume = std::function<void(const unsigned char* bytes, std::size_t size)>;
  using Received = std::function<void(Session&, int64_t got)>;
  using Sent = std::function<void(Session&, bool whole)>;
  using FileSent = std::function<void(Session&, int64_t sent, bool whole)>;
  // Asked by the loop each time it wakes (see Poll).
  using Condition = std::function<bool()>;

  Session(platform::SocketHandle socket, SimulatedDevice& device, uint16_t port, DeviceHost& host,
          int idleTimeoutMs, Clock::time_point now);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The steps. Each replaces the current one.
  // Reads exactly count bytes (at most a header's worth), then calls then.
  void Read(std::size_t count, BytesRead then, Cut cut);
  // Streams length bytes through consume, then calls then with the bytes
  // that came (fewer when the peer closed or the time ran out). While hold
  // (when given) is true nothing is read and the idle clock stands still:
  // the peer's sending stops when the socket's buffers are full.
  void Receive(int64_t length, Consume consume, Received then, Condition hold = nullptr);
  void Send(std::vector<unsigned char> bytes, Sent then);
  // Sends count bytes of file from its current position.
  void SendFile(FilePtr file, int64_t count, FileSent then);
  // Waits ms (no reading meanwhile), then calls then.
  void Wait(int ms, Step then);
  // Reads nothing until done is true, then calls then (no idle time-out:
  // what it waits for is work of this process, not the peer).
  void Await(Condition done, Step then);
  // Reads and drops whatever comes until the peer closes (or the time runs
  // out), then calls then.
  void Drain(Step then);
  void Close();

  // True when the last step ended because nothing moved for the idle time.
  bool TimedOut() const { return m_timedOut; }
  SimulatedDevice& Device() { return m_device; }
  DeviceHost& Host() { return m_host; }
  uint16_t Port() const { return m_port; }
  void Log(const std::string& line);

  // For the event loop.
  platform::SocketHandle Socket() const { return m_socket; }
  bool Closed() const { return m_phase == Phase::kClosed; }
  // What to wait for: kWantRead, kWantWrite, or 0 while only a timer runs.
  int16_t Wants() const;
  Clock::time_point Deadline() const;
  void OnReady(Clock::time_point now);
  // Asks the conditions of a held Receive or an Await again; called on
  // every turn, and the loop is woken when one of them may have changed.
  void Poll(Clock::time_point now);
  void OnDeadline(Clock::time_point now);

 private:
  enum class Phase { kNone, kRead, kReceive, kSend, kWait, kAwait, kDrain, kClosed };

  // Moves the step on as far as the socket allows without blocking (and at
  // most a budget of bytes, so one busy connection never starves the rest).
  void Drive(Clock::time_point now);
  // One move of each kind of step; false when the socket has nothing more
  // for now.
  bool MoveRead(Clock::time_point now, int64_t* budget);
  bool MoveReceive(Clock::time_point now, int64_t* budget);
  bool MoveSend(Clock::time_point now, int64_t* budget);
  bool MoveDrain(Clock::time_point now, int64_t* budget);
  // Ends the current step because the peer closed, the socket failed or the
  // time ran out, calling its continuation with what it got.
  void EndCut();
  // Runs a continuation; a continuation that set no next step ends the
  // connection.
  template <typename Call>
  void Continue(Call&& call);
  bool FillFromFile();

  platform::SocketHandle m_socket;
  SimulatedDevice& m_device;
  uint16_t m_port;
  DeviceHost& m_host;
  int m_idleTimeoutMs;
  Phase m_phase = Phase::kNone;
  Clock::time_point m_lastActivity;
  Clock::time_point m_waitUntil;
  bool m_timedOut = false;

  std::vector<unsigned char> m_in;  // kRead: the bytes so far
  std::size_t m_want = 0;
  BytesRead m_readDone;
  Cut m_cut;

  int64_t m_remaining = 0;  // kReceive: bytes still to come; kSend: file bytes still to send
  int64_t m_moved = 0;      // kReceive / kSend from a file: bytes so far
  Consume m_consume;
  Received m_received;
  Condition m_hold;
  bool m_held = false;

  std::vector<unsigned char> m_out;  // kSend: what is being sent
  std::size_t m_outDone = 0;
  FilePtr m_file;
  Sent m_sent;
  FileSent m_fileSent;

  // The trickle fault: between two bytes sent, nothing is sent until then.
  bool m_sendPaused = false;
  Clock::time_point m_sendPausedUntil;

  Step m_then;  // kWait, kAwait, kDrain
  Condition m_done;  // kAwait
};

}  // namespace moravel::devsim
