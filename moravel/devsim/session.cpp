/*
 * Runs one connection as a chain of operations, without waiting on the socket. Read, Receive,
 * Send, SendFile, Wait, Await and Drain only record a phase, its data and a callback. The event
 * loop asks Wants and Deadline what the session waits for and calls OnReady, Poll or OnDeadline;
 * Drive then moves bytes until the socket would block or the budget is spent. When an operation
 * ends, Continue runs its callback, which starts the next operation or lets the connection close.
 * A session holds one operation at a time, so starting another replaces it.
 */
#include "moravel/devsim/session.h"

#include <algorithm>

#include "moravel/devsim/fleet.h"

namespace moravel::devsim {
namespace {

using platform::IoStatus;

// Bytes one connection may move before the loop turns to the others.
constexpr int64_t kDriveBudget = 1 << 20;
constexpr std::size_t kChunk = 64 * 1024;

// The loop's thread reads every payload through this one buffer.
unsigned char* ChunkBuffer() {
  // The next receive overwrites it, so a consumer must use or copy the bytes before it returns.
  thread_local std::vector<unsigned char> chunk(kChunk);
  return chunk.data();
}

}  // namespace

Session::Session(platform::SocketHandle socket, SimulatedDevice& device, uint16_t port,
                 DeviceHost& host, int idleTimeoutMs, Clock::time_point now)
    : m_socket(socket),
      m_device(device),
      m_port(port),
      m_host(host),
      m_idleTimeoutMs(idleTimeoutMs),
      m_lastActivity(now) {}

Session::~Session() { Close(); }

// then runs once exactly count bytes are in; a closed, failed or idle connection runs cut with the
// number that did arrive.
void Session::Read(std::size_t count, BytesRead then, Cut cut) {
  m_phase = Phase::kRead;
  m_in.clear();
  m_want = count;
  m_readDone = std::move(then);
  m_cut = std::move(cut);
  m_lastActivity = Clock::now();
}

void Session::Receive(int64_t length, Consume consume, Received then, Condition hold) {
  m_phase = Phase::kReceive;
  m_remaining = std::max<int64_t>(length, 0);
  m_moved = 0;
  m_consume = std::move(consume);
  m_received = std::move(then);
  m_hold = std::move(hold);
  m_held = false;
  m_lastActivity = Clock::now();
}

void Session::Send(std::vector<unsigned char> bytes, Sent then) {
  m_phase = Phase::kSend;
  m_out = std::move(bytes);
  m_outDone = 0;
  // Clearing the file state matters: MoveSend would otherwise go on with bytes of an earlier
  // SendFile after this reply.
  m_file.reset();
  m_remaining = 0;
  m_sent = std::move(then);
  m_fileSent = nullptr;
  m_sendPaused = false;
  m_lastActivity = Clock::now();
}

void Session::SendFile(FilePtr file, int64_t count, FileSent then) {
  m_phase = Phase::kSend;
  m_out.clear();
  m_outDone = 0;
  m_file = std::move(file);
  m_remaining = std::max<int64_t>(count, 0);
  m_moved = 0;
  m_sent = nullptr;
  m_fileSent = std::move(then);
  m_sendPaused = false;
  m_lastActivity = Clock::now();
}

void Session::Wait(int ms, Step then) {
  m_phase = Phase::kWait;
  m_waitUntil = Clock::now() + std::chrono::milliseconds(ms);
  m_then = std::move(then);
}

void Session::Await(Condition done, Step then) {
  m_phase = Phase::kAwait;
  m_done = std::move(done);
  m_then = std::move(then);
}

void Session::Drain(Step then) {
  m_phase = Phase::kDrain;
  m_then = std::move(then);
  m_lastActivity = Clock::now();
}

void Session::Close() {
  if (m_socket != platform::kInvalidSocket) {
    // Forget runs while the handle is still open, since the system may give its number to a new
    // socket right after the close. A second Close, as from the destructor, skips this part.
    m_host.Forget(m_socket);
    platform::CloseSocket(m_socket);
  }
  m_socket = platform::kInvalidSocket;
  m_file.reset();
  m_phase = Phase::kClosed;
  m_consume = nullptr;
  m_hold = nullptr;
  m_done = nullptr;
}

void Session::Log(const std::string& line) { m_host.Log(m_device, line); }

int16_t Session::Wants() const {
  switch (m_phase) {
    case Phase::kReceive:
      // A held receive stops reading, so TCP flow control slows the sender down.
      return m_held ? 0 : platform::kWantRead;
    case Phase::kRead:
    case Phase::kDrain:
      return platform::kWantRead;
    case Phase::kSend:
      return m_sendPaused ? 0 : platform::kWantWrite;
    default:
      return 0;
  }
}

Session::Clock::time_point Session::Deadline() const {
  if (m_phase == Phase::kWait) return m_waitUntil;
  if (m_phase == Phase::kSend && m_sendPaused) return m_sendPausedUntil;
  // These two wait on this side and not on the peer, so they have no deadline and move on only
  // through Poll.
  if (m_phase == Phase::kAwait || (m_phase == Phase::kReceive && m_held)) {
    return Clock::time_point::max();
  }
  return m_lastActivity + std::chrono::milliseconds(m_idleTimeoutMs);
}

void Session::OnReady(Clock::time_point now) { Drive(now); }

void Session::Poll(Clock::time_point now) {
  if (m_phase == Phase::kReceive && m_held && !m_hold()) {
    m_held = false;
    m_lastActivity = now;  // the idle clock starts again
    Drive(now);
  } else if (m_phase == Phase::kAwait && m_done()) {
    // The step is moved out first because it may call Await or Wait and so overwrite m_then and
    // m_done while it runs.
    Step then = std::move(m_then);
    m_done = nullptr;
    Continue([&] { then(*this); });
    Drive(now);
  }
}

void Session::OnDeadline(Clock::time_point now) {
  if (m_phase == Phase::kWait) {
    if (now < m_waitUntil) return;
    Step then = std::move(m_then);
    Continue([&] { then(*this); });
  } else if (Wants() != 0 && now >= Deadline()) {
    m_timedOut = true;
    EndCut();
  }
  Drive(now);
}

// Setting kNone first shows afterwards whether call began a new operation; a step that only logs
// leaves it so, and the connection closes. Callers move the callback to a local before, as a new
// operation can overwrite the member.
template <typename Call>
void Session::Continue(Call&& call) {
  m_phase = Phase::kNone;
  call();
  if (m_phase == Phase::kNone) Close();
}

// Ends an operation early on a close, a failure or an idle timeout, and lets its callback know.
// For Drain this is the normal end.
void Session::EndCut() {
  switch (m_phase) {
    case Phase::kRead: {
      Cut cut = std::move(m_cut);
      const std::size_t got = m_in.size();
      Continue([&] { cut(*this, got); });
      return;
    }
    case Phase::kReceive: {
      Received then = std::move(m_received);
      Continue([&] { then(*this, m_moved); });
      return;
    }
    case Phase::kSend:
      if (m_fileSent) {
        FileSent then = std::move(m_fileSent);
        Continue([&] { then(*this, m_moved, false); });
      } else {
        Sent then = std::move(m_sent);
        Continue([&] { then(*this, false); });
      }
      return;
    case Phase::kDrain: {
      Step then = std::move(m_then);
      Continue([&] { then(*this); });
      return;
    }
    default:
      Close();
      return;
  }
}

// Loads the next chunk: of 100000 bytes left, 65536 and then 34464. At end of file or a read error
// it returns false with m_remaining above 0, by which MoveSend reports an incomplete file.
bool Session::FillFromFile() {
  const std::size_t want = static_cast<std::size_t>(std::min<int64_t>(m_remaining, kChunk));
  m_out.resize(want);
  const std::size_t got = std::fread(m_out.data(), 1, want, m_file.get());
  m_out.resize(got);
  m_outDone = 0;
  m_remaining -= static_cast<int64_t>(got);
  return got > 0;
}

void Session::Drive(Clock::time_point now) {
  int64_t budget = kDriveBudget;
  bool more = true;
  while (more && budget > 0) {
    switch (m_phase) {
      case Phase::kRead:
        more = MoveRead(now, &budget);
        break;
      case Phase::kReceive:
        more = MoveReceive(now, &budget);
        break;
      case Phase::kSend:
        more = MoveSend(now, &budget);
        break;
      case Phase::kDrain:
        more = MoveDrain(now, &budget);
        break;
      case Phase::kNone:
        Close();
        return;
      case Phase::kWait:
      case Phase::kAwait:
      case Phase::kClosed:
        return;
    }
  }
}

// m_in.size() counts the bytes received, so the buffer, grown to m_want for the call, is cut back
// on every path. With 3 of 8 bytes in and 2 more moved it is 5, and the next call asks for 3.
bool Session::MoveRead(Clock::time_point now, int64_t* budget) {
  if (m_in.size() < m_want) {
    const std::size_t have = m_in.size();
    int32_t moved = 0;
    m_in.resize(m_want);
    const IoStatus status = platform::RecvSome(m_socket, m_in.data() + have,
                                               static_cast<int32_t>(m_want - have), &moved);
    if (status == IoStatus::kWouldBlock) {
      m_in.resize(have);
      return false;
    }
    if (status == IoStatus::kFailed || moved == 0) {
      m_in.resize(have);
      EndCut();
      return true;
    }
    m_in.resize(have + static_cast<std::size_t>(moved));
    m_lastActivity = now;
    *budget -= moved;
  }
  if (m_in.size() == m_want) {
    BytesRead then = std::move(m_readDone);
    // The bytes move to a local because then may start another Read, which clears m_in; the
    // pointer is good only during the call.
    const std::vector<unsigned char> bytes = std::move(m_in);
    m_in.clear();
    Continue([&] { then(*this, bytes.data()); });
  }
  return true;
}

bool Session::MoveReceive(Clock::time_point now, int64_t* budget) {
  // Asked only while bytes are missing, so a complete upload is never held.
  if (m_remaining > 0 && m_hold && m_hold()) {
    m_held = true;
    return false;
  }
  if (m_remaining > 0) {
    unsigned char* chunk = ChunkBuffer();
    int32_t moved = 0;
    const auto want = static_cast<int32_t>(std::min<int64_t>(m_remaining, kChunk));
    const IoStatus status = platform::RecvSome(m_socket, chunk, want, &moved);
    if (status == IoStatus::kWouldBlock) return false;
    if (status == IoStatus::kFailed || moved == 0) {
      EndCut();
      return true;
    }
    m_consume(chunk, static_cast<std::size_t>(moved));
    m_remaining -= moved;
    m_moved += moved;
    m_lastActivity = now;
    *budget -= moved;
  }
  if (m_remaining == 0) {
    Received then = std::move(m_received);
    m_consume = nullptr;
    m_hold = nullptr;
    Continue([&] { then(*this, m_moved); });
  }
  return true;
}

bool Session::MoveSend(Clock::time_point now, int64_t* budget) {
  const int trickleMs = m_device.faults.trickleMs;
  if (m_sendPaused) {
    if (now < m_sendPausedUntil) return false;
    m_sendPaused = false;
    // The pause must not count as idle time, or a pause longer than the idle timeout would end the
    // connection.
    m_lastActivity = now;
  }
  if (m_outDone == m_out.size()) {
    if (m_file && m_remaining > 0 && FillFromFile()) return true;
    if (m_fileSent) {
      FileSent then = std::move(m_fileSent);
      const bool whole = m_remaining == 0;
      m_file.reset();
      Continue([&] { then(*this, m_moved, whole); });
    } else {
      Sent then = std::move(m_sent);
      Continue([&] { then(*this, true); });
    }
    return true;
  }
  int32_t moved = 0;
  const auto want = trickleMs > 0 ? 1
                                  : static_cast<int32_t>(
                                        std::min<std::size_t>(m_out.size() - m_outDone, kChunk));
  const IoStatus status = platform::SendSome(m_socket, m_out.data() + m_outDone, want, &moved);
  if (status == IoStatus::kWouldBlock) return false;
  if (status == IoStatus::kFailed || moved == 0) {
    EndCut();
    return true;
  }
  m_outDone += static_cast<std::size_t>(moved);
  if (m_file) m_moved += moved;
  m_lastActivity = now;
  *budget -= moved;
  // No pause follows the last byte: 3 bytes at 100 ms take two pauses, 200 ms.
  if (trickleMs > 0 && (m_outDone < m_out.size() || m_remaining > 0)) {
    m_sendPaused = true;
    m_sendPausedUntil = now + std::chrono::milliseconds(trickleMs);
    return false;
  }
  return true;
}

// Arriving bytes are dropped but restart the idle clock; a close, a failure or a timeout ends the
// phase.
bool Session::MoveDrain(Clock::time_point now, int64_t* budget) {
  int32_t moved = 0;
  const IoStatus status = platform::RecvSome(m_socket, ChunkBuffer(), kChunk, &moved);
  if (status == IoStatus::kWouldBlock) return false;
  if (status == IoStatus::kFailed || moved == 0) {
    EndCut();
    return true;
  }
  m_lastActivity = now;
  *budget -= moved;
  return true;
}

}  // namespace moravel::devsim
