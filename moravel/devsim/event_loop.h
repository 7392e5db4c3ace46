// The one loop that serves every connection of every device of a stand-in
// fleet: it owns the devices, their listeners and the open sessions, waits on
// all sockets at once (a SocketWaitSet: idle listeners cost nothing),
// accepts, moves each session on when its socket is ready, its deadline
// passes or its disk writer has moved on, and closes the services of a
// device that restarts after an upgrade.
//
// Threads: Open() and Run() on the loop thread (Open may come before the
// thread starts); RequestStop(), State(), DeviceCount() and
// WaitForRequests() from any thread. The log function is called on the loop
// thread only.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "moravel/devsim/disk_writer.h"
#include "moravel/devsim/fleet.h"
#include "moravel/devsim/session.h"

namespace moravel::devsim {

class EventLoop final : public DeviceHost {
 public:
  using LogFunction = std::function<void(const std::string&)>;
  EventLoop(std::vector<std::unique_ptr<SimulatedDevice>> fleet, int idleTimeoutMs,
            LogFunction log);
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Opens every device's listeners; false with *error set when one cannot be
  // opened (every listener is closed again then).
  bool Open(std::string* error);
  // Serves until RequestStop(), then closes every listener and connection.
  void Run();
  void RequestStop();

  DeviceState State(std::size_t device) const;
  std::size_t DeviceCount() const { return m_fleet.size(); }
  bool WaitForRequests(int count, int timeoutMs) const;

  void Log(const SimulatedDevice& device, const std::string& line) override;
  void ChangeState(SimulatedDevice& device,
                   const std::function<void(DeviceState&)>& change) override;
  void RestartAfterUpgrade(SimulatedDevice& device) override;
  void Forget(platform::SocketHandle socket) override;
  DiskWriter& Disk() override { return *m_disk; }

 private:
  using Clock = std::chrono::steady_clock;
  // What a ready socket's tag points at.
  struct Watched {
    bool isListener;
  };
  struct Listener : Watched {
    platform::SocketHandle socket;
    SimulatedDevice* device;
    uint16_t port;
  };
  struct SessionEntry : Watched {
    std::unique_ptr<Session> session;
    int16_t watched = 0;  // what the wait set waits for on its socket
  };
  struct Restart {
    SimulatedDevice* device;
    Clock::time_point until;
  };

  // Makes a waiting Run() turn (any thread).
  void Wake();
  // Writes a line that is no request (accept trouble, a device coming back).
  void Note(const std::string& line);
  bool OpenListeners(SimulatedDevice& device, std::string* error);
  void CloseListeners(const SimulatedDevice& device);
  void AcceptFrom(const Listener& listener, Clock::time_point now);
  // The spare descriptors: taken while accepting goes on, given back the
  // moment accepting fails, so what runs meanwhile still finds a few free.
  // TakeReserve is false (and holds none) unless as many more are free.
  bool TakeReserve();
  void ReleaseReserve();
  void FinishRestarts(Clock::time_point now);
  // Polls every session and ends the steps whose time ran out.
  void MoveSessions(Clock::time_point now);
  // Brings the wait set in line with what each session waits for now, and
  // drops closed sessions and listeners (only between waits, so no ready
  // report can point at one that is gone).
  void Tidy();
  int32_t WaitBudgetMs(Clock::time_point now) const;
  void CloseAll();

  std::vector<std::unique_ptr<SimulatedDevice>> m_fleet;
  int m_idleTimeoutMs;
  LogFunction m_log;
  platform::SocketWaitSet m_waitSet;
  std::unique_ptr<DiskWriter> m_disk;
  std::vector<std::unique_ptr<Listener>> m_listeners;  // closed ones have socket -1 until Tidy
  std::vector<std::unique_ptr<SessionEntry>> m_sessions;
  std::vector<Restart> m_restarts;
  platform::SocketHandle m_wakeReader = platform::kInvalidSocket;
  platform::SocketHandle m_wakeWriter = platform::kInvalidSocket;
  std::atomic<bool> m_stopping{false};
  // Accepting pauses, doubling from 10 ms up to 1 s, while the system
  // refuses new connections (out of descriptors or memory).
  int m_acceptBackoffMs = 0;
  bool m_acceptPaused = false;  // the listeners are out of the wait set
  Clock::time_point m_acceptPausedUntil;
  Clock::time_point m_lastAcceptNote;
  // Held while accepting may fill the descriptor table; closed when an accept
  // fails, so that during the pause a session can still open its files (a
  // stored upload needs two) and a sanitizer its probe (UndefinedBehavior-
  // Sanitizer's type check opens a pipe and, finding no descriptor, reports
  // a sound object as a broken one).
  std::vector<platform::SocketHandle> m_reserve;

  mutable std::mutex m_stateMutex;
  mutable std::condition_variable m_requestLogged;
  int m_requests = 0;
};

}  // namespace moravel::devsim
