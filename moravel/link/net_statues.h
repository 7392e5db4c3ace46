// CNetStatues: the network-status object that Moravel's main dialog holds for
// its whole life. It is built idle and nothing in Moravel starts its workers or
// opens its socket; its only behaviour is the bounded shutdown in its
// destructor, kept so that a future worker can never hang the dialog's exit.
//
// A worker is represented by the future of its detached thread: an invalid
// future is the "null handle" of a worker that is not running.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>

#include "moravel/link/platform_socket.h"

namespace moravel {

class CNetStatues {
 public:
  CNetStatues() = default;
  // Stops and waits for running workers, at most kWorkerWaitMs each.
  virtual ~CNetStatues();
  CNetStatues(const CNetStatues&) = delete;
  CNetStatues& operator=(const CNetStatues&) = delete;

  static constexpr int kWorkerWaitMs = 5000;

 private:
  std::future<void> m_firstWorker;
  std::future<void> m_secondWorker;
  platform::SocketHandle m_socket = platform::kInvalidSocket;
  std::atomic<int32_t> m_running{0};
};

}  // namespace moravel
