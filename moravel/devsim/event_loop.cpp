/*
 * Runs a single-threaded loop over the listeners and sessions of a whole fleet. Each turn of Run
 * first does what time calls for (devices due back, session polls and deadlines, the accept
 * pause), then lets Tidy match the wait set to that, waits, and hands each ready socket to
 * AcceptFrom or to its session. Listeners and sessions closed during a turn stay allocated until
 * the next Tidy, since ready tags of that turn may still point at them. Other threads reach the
 * loop only through the stop flag, the wake pair and the request state under m_stateMutex.
 */
#include "moravel/devsim/event_loop.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "moravel/devsim/services.h"
#include "moravel/link/command_messages.h"
#include "moravel/link/utf8_text.h"

namespace moravel::devsim {
namespace {

using platform::SocketHandle;

// Connections the system may hold for a listener that is not being accepted from, as during an
// accept pause.
constexpr int kListenBacklog = 128;
// Connections taken from one listener before the loop turns to the others.
constexpr int kAcceptsPerTurn = 64;
constexpr int kFirstAcceptBackoffMs = 10;
constexpr int kMaxAcceptBackoffMs = 1000;
// A device whose services cannot be opened again after its restart (out of
// descriptors) tries again this much later.
constexpr int kReopenRetryMs = 1000;
// Descriptors kept spare for the sessions' files while accepting is paused.
constexpr std::size_t kReservedDescriptors = 8;
// Threads that write what the devices receive: enough that one slow fsync
// holds up few others, few enough for a fleet of a thousand.
constexpr int kDiskWriterThreads = 4;
// The longest single wait, so a clock step never leaves the loop asleep.
constexpr int32_t kMaxWaitMs = 1000;

}  // namespace

// The writer threads start here, before Open has made the wake pair. That works because they call
// Wake only after handling an upload, and uploads come from sessions, which Run creates after
// Open.
EventLoop::EventLoop(std::vector<std::unique_ptr<SimulatedDevice>> fleet, int idleTimeoutMs,
                     LogFunction log)
    : m_fleet(std::move(fleet)),
      m_idleTimeoutMs(idleTimeoutMs),
      m_log(std::move(log)),
      m_disk(std::make_unique<DiskWriter>([this] { Wake(); }, kDiskWriterThreads)) {}

EventLoop::~EventLoop() {
  // Sessions go first, while the disk writer and the wait set they use still exist.
  CloseAll();
  m_disk.reset();  // its threads wake the loop through the pair closed below
  ReleaseReserve();
  if (m_wakeReader != platform::kInvalidSocket) platform::CloseSocket(m_wakeReader);
  if (m_wakeWriter != platform::kInvalidSocket) platform::CloseSocket(m_wakeWriter);
}

// The null tag given to the wake reader is how Run tells it from listeners and sessions. When a
// device fails to open, the wake pair stays open until the destructor closes it.
bool EventLoop::Open(std::string* error) {
  if (!m_waitSet.Valid() || !platform::CreateWakePair(&m_wakeReader, &m_wakeWriter) ||
      !m_waitSet.Watch(m_wakeReader, platform::kWantRead, nullptr)) {
    *error = std::string("cannot make the loop's wait set: ") + platform::LastSocketErrorText();
    return false;
  }
  for (const auto& device : m_fleet) {
    if (!OpenListeners(*device, error)) {
      CloseAll();
      return false;
    }
  }
  TakeReserve();  // short of descriptors already: the first failed accept tells
  return true;
}

// Tops the reserve up to 8 sockets and opens 8 more as a probe, which are closed again at once.
// With 12 descriptors free, 8 go to the reserve and 4 to the probe, so the reserve is given back
// and the result is false; with 16 free it is kept.
bool EventLoop::TakeReserve() {
  // As many again must be free beside the reserve: a session served before
  // the next accept fails may need them while the reserve is held.
  std::vector<SocketHandle> probe;
  while (m_reserve.size() < kReservedDescriptors || probe.size() < kReservedDescriptors) {
    const SocketHandle spare = platform::CreateTcpSocket();
    if (spare == platform::kInvalidSocket) break;
    (m_reserve.size() < kReservedDescriptors ? m_reserve : probe).push_back(spare);
  }
  const bool room = probe.size() == kReservedDescriptors;
  for (SocketHandle spare : probe) platform::CloseSocket(spare);
  if (!room) ReleaseReserve();
  return room;
}

void EventLoop::ReleaseReserve() {
  for (SocketHandle spare : m_reserve) platform::CloseSocket(spare);
  m_reserve.clear();
}

// Opens both service ports of one device, or neither: a failure on the second port closes the
// first again, so FinishRestarts can simply retry from nothing.
bool EventLoop::OpenListeners(SimulatedDevice& device, std::string* error) {
  for (uint16_t port : {kCommandPort, kFilePort}) {
    // The port named by this fault gets no listener at all, and that is not an error.
    if (port == device.faults.refusePort) continue;
    auto listener = std::make_unique<Listener>();
    *listener = {{true}, platform::ListenTcp(device.socketAddress, port, kListenBacklog), &device,
                 port};
    // While accepting is paused the listener is registered with no interest; Run switches it on
    // with the others when the pause ends.
    if (listener->socket == platform::kInvalidSocket || !platform::SetNonBlocking(listener->socket) ||
        !m_waitSet.Watch(listener->socket, m_acceptPaused ? 0 : platform::kWantRead,
                         listener.get())) {
      *error = "cannot listen on " + device.address + ":" + std::to_string(port) + ": " +
               platform::LastSocketErrorText();
      // The error text is built before this, as closing a socket may replace the last error.
      if (listener->socket != platform::kInvalidSocket) platform::CloseSocket(listener->socket);
      CloseListeners(device);
      return false;
    }
    m_listeners.push_back(std::move(listener));
  }
  return true;
}

// Closes the sockets but keeps the entries, marked as invalid. This can run from a session's
// callback in the middle of a batch, when a later ready tag may still name one of these listeners;
// Tidy erases them.
void EventLoop::CloseListeners(const SimulatedDevice& device) {
  for (const auto& listener : m_listeners) {
    if (listener->device != &device || listener->socket == platform::kInvalidSocket) continue;
    Forget(listener->socket);
    platform::CloseSocket(listener->socket);
    listener->socket = platform::kInvalidSocket;
  }
}

void EventLoop::CloseAll() {
  for (const auto& listener : m_listeners) {
    if (listener->socket != platform::kInvalidSocket) platform::CloseSocket(listener->socket);
  }
  m_listeners.clear();
  m_sessions.clear();
  m_restarts.clear();
}

void EventLoop::RequestStop() {
  // Set before waking, so that the turn this causes sees the flag.
  m_stopping = true;
  Wake();
}

// The result is not looked at: if the pair has no room for the byte, unread bytes are already
// there and end the wait just as well.
void EventLoop::Wake() {
  const unsigned char wake = 1;
  int32_t moved = 0;
  platform::SendSome(m_wakeWriter, &wake, 1, &moved);
}

void EventLoop::Run() {
  std::vector<platform::SocketWaitSet::Ready> ready(256);
  while (!m_stopping) {
    Clock::time_point now = Clock::now();
    // Comes before the pause check, so listeners reopened here are covered by the switch below.
    FinishRestarts(now);
    MoveSessions(now);
    // Listeners are left out of the wait set while accepting is paused; it
    // goes on only when the spare descriptors can be had again.
    bool pause = now < m_acceptPausedUntil;
    // The pause time is over but descriptors are still short, so the pause is extended with a
    // doubled delay instead of letting the next accept fail.
    if (!pause && m_acceptPaused && !TakeReserve()) {
      m_acceptBackoffMs = std::clamp(m_acceptBackoffMs * 2, kFirstAcceptBackoffMs,
                                     kMaxAcceptBackoffMs);
      m_acceptPausedUntil = now + std::chrono::milliseconds(m_acceptBackoffMs);
      pause = true;
    }
    // The wait set is touched only when the pause begins or ends, not on each turn.
    if (pause != m_acceptPaused) {
      m_acceptPaused = pause;
      for (const auto& listener : m_listeners) {
        if (listener->socket == platform::kInvalidSocket) continue;
        m_waitSet.Watch(listener->socket, pause ? 0 : platform::kWantRead, listener.get());
      }
    }
    // Must follow everything above that can close a session or change what it waits for, and come
    // right before the wait.
    Tidy();
    const int count =
        m_waitSet.Wait(ready.data(), static_cast<int>(ready.size()), WaitBudgetMs(now));
    if (count < 0) {
      Note(std::string("waiting on the sockets failed: ") + platform::LastSocketErrorText());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // no spinning on a failing wait
      continue;
    }
    now = Clock::now();
    for (int i = 0; i < count; ++i) {
      auto* watched = static_cast<Watched*>(ready[static_cast<std::size_t>(i)].tag);
      if (watched == nullptr) {
        // Empties the pair, so many wakes cost one turn; a byte left behind would end the next
        // wait at once.
        unsigned char drained[64];
        int32_t moved = 0;
        while (platform::RecvSome(m_wakeReader, drained, sizeof drained, &moved) ==
                   platform::IoStatus::kDone &&
               moved > 0) {
        }
      } else if (watched->isListener) {
        auto* listener = static_cast<Listener*>(watched);
        // An earlier event of the same batch may have closed this listener or started an accept
        // pause, so both are checked again here.
        if (listener->socket != platform::kInvalidSocket && now >= m_acceptPausedUntil) {
          AcceptFrom(*listener, now);
        }
      } else {
        static_cast<SessionEntry*>(watched)->session->OnReady(now);
      }
    }
  }
  CloseAll();
}

// A new session has watched = 0 and is registered here on the turn after its accept. Sockets whose
// interest has not changed cost no call.
void EventLoop::Tidy() {
  m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(),
                                   [](const auto& l) { return l->socket == platform::kInvalidSocket; }),
                    m_listeners.end());
  m_sessions.erase(std::remove_if(m_sessions.begin(), m_sessions.end(),
                                  [](const auto& e) { return e->session->Closed(); }),
                   m_sessions.end());
  for (const auto& entry : m_sessions) {
    const int16_t want = entry->session->Wants();
    if (want == entry->watched) continue;
    if (!m_waitSet.Watch(entry->session->Socket(), want, entry.get())) {
      Note(std::string("cannot wait on a connection: ") + platform::LastSocketErrorText());
      // A session that cannot be waited on would never move again, so it is closed; its entry goes
      // at the next Tidy.
      entry->session->Close();
      continue;
    }
    entry->watched = want;
  }
}

// Takes waiting connections until none is left, the turn's limit is reached or an accept fails.
// The sessions made here are first polled and watched on the next turn.
void EventLoop::AcceptFrom(const Listener& listener, Clock::time_point now) {
  for (int i = 0; i < kAcceptsPerTurn; ++i) {
    SocketHandle socket = platform::kInvalidSocket;
    const platform::IoStatus status = platform::AcceptPending(listener.socket, &socket);
    if (status == platform::IoStatus::kWouldBlock) return;
    if (status == platform::IoStatus::kFailed) {
      // Level-triggered readiness would report the waiting connection again
      // at once: pause accepting (sessions go on and free descriptors).
      const std::string why = platform::LastSocketErrorText();
      // Frees the spare descriptors for the sessions that go on during the pause; Run takes them
      // back before accepting resumes.
      ReleaseReserve();
      // The delays run 10, 20, 40 and so on to 640, then 1000 ms; one successful accept sets the
      // value back to 0.
      m_acceptBackoffMs = std::clamp(m_acceptBackoffMs * 2, kFirstAcceptBackoffMs,
                                     kMaxAcceptBackoffMs);
      m_acceptPausedUntil = now + std::chrono::milliseconds(m_acceptBackoffMs);
      // At most one line a second for the whole fleet, however many listeners fail.
      if (now - m_lastAcceptNote >= std::chrono::seconds(1)) {
        m_lastAcceptNote = now;
        Note("accept on " + listener.device->address + ":" + std::to_string(listener.port) +
             " failed: " + why + "; accepting again in " + std::to_string(m_acceptBackoffMs) +
             " ms");
      }
      return;
    }
    m_acceptBackoffMs = 0;
    auto entry = std::make_unique<SessionEntry>();
    entry->isListener = false;
    entry->session = std::make_unique<Session>(socket, *listener.device, listener.port, *this,
                                               m_idleTimeoutMs, now);
    StartService(*entry->session);
    m_sessions.push_back(std::move(entry));
  }
}

// Poll may close the session, so that is asked again before its deadline is looked at.
void EventLoop::MoveSessions(Clock::time_point now) {
  for (const auto& entry : m_sessions) {
    Session& session = *entry->session;
    if (!session.Closed()) session.Poll(now);
    if (!session.Closed() && now >= session.Deadline()) session.OnDeadline(now);
  }
}

// The time until the earliest session deadline, device return or end of the accept pause. A point
// 0.4 ms away truncates to 0 and gives 1 ms, one 5 ms past gives 0, and with nothing due the
// result is 1000.
int32_t EventLoop::WaitBudgetMs(Clock::time_point now) const {
  Clock::time_point next = now + std::chrono::milliseconds(kMaxWaitMs);
  for (const auto& entry : m_sessions) {
    if (!entry->session->Closed()) next = std::min(next, entry->session->Deadline());
  }
  for (const Restart& restart : m_restarts) next = std::min(next, restart.until);
  if (m_acceptPausedUntil > now) next = std::min(next, m_acceptPausedUntil);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
  // Round up, so a deadline 0.4 ms away is not polled for in a busy loop.
  return static_cast<int32_t>(std::clamp<long long>(ms + 1, 0, kMaxWaitMs));
}

// Closes the device's listeners for upgradeRestartMs; a negative value means that it does not
// restart. Sessions already open are left alone, so one of them can bring a second upgrade, which
// moves the time of return instead of adding a second restart.
void EventLoop::RestartAfterUpgrade(SimulatedDevice& device) {
  if (device.upgradeRestartMs < 0) return;
  CloseListeners(device);
  ChangeState(device, [](DeviceState& state) { ++state.upgradeRestarts; });
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(device.upgradeRestartMs);
  for (Restart& restart : m_restarts) {
    if (restart.device == &device) {
      restart.until = until;
      return;
    }
  }
  m_restarts.push_back({&device, until});
  Note(device.logPrefix + "restarting after the upgrade: services closed for " +
       std::to_string(device.upgradeRestartMs) + " ms");
}

void EventLoop::FinishRestarts(Clock::time_point now) {
  for (Restart& restart : m_restarts) {
    if (now < restart.until) continue;
    SimulatedDevice& device = *restart.device;
    std::string error;
    if (!OpenListeners(device, &error)) {
      Note(device.logPrefix + "still restarting: " + error);
      // The device stays in the list and is tried again a second later.
      restart.until = now + std::chrono::milliseconds(kReopenRetryMs);
      continue;
    }
    // The new version shows only once the services are open again; an empty one leaves the old
    // version in place.
    if (!device.upgradedVersion.empty()) device.version = device.upgradedVersion;
    Note(device.logPrefix + "back after the upgrade, version " + ToUtf8(device.version));
    // Only marked here and erased after the loop, so that the iteration stays valid.
    restart.device = nullptr;
  }
  m_restarts.erase(std::remove_if(m_restarts.begin(), m_restarts.end(),
                                  [](const Restart& r) { return r.device == nullptr; }),
                   m_restarts.end());
}

void EventLoop::Forget(platform::SocketHandle socket) { m_waitSet.Watch(socket, 0, nullptr); }

void EventLoop::Note(const std::string& line) {
  if (m_log) {
    m_log(line);
  } else {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
}

// The line is written before the count rises, so whoever WaitForRequests releases finds it already
// logged. Device indexes start at 1: index 3 is m_fleet[2].
void EventLoop::Log(const SimulatedDevice& device, const std::string& line) {
  Note(device.logPrefix + line);
  {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    ++m_fleet[static_cast<std::size_t>(device.index - 1)]->state.requests;
    ++m_requests;
  }
  m_requestLogged.notify_all();
}

// The change runs with m_stateMutex held, so it must not call Log, State or ChangeState, which
// would lock it again.
void EventLoop::ChangeState(SimulatedDevice& device,
                            const std::function<void(DeviceState&)>& change) {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  change(device.state);
}

// Returns a copy, so the caller can read it without the lock; an index past the fleet gives a
// default state.
DeviceState EventLoop::State(std::size_t device) const {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  return device < m_fleet.size() ? m_fleet[device]->state : DeviceState{};
}

// Counts the requests since the loop was made, not since this call: with 5 logged already, waiting
// for 5 returns true at once. Lines from Note do not count, and false means that the time ran out.
bool EventLoop::WaitForRequests(int count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(m_stateMutex);
  return m_requestLogged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_requests >= count; });
}

}  // namespace moravel::devsim
