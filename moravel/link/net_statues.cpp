#include "moravel/link/net_statues.h"

#include <chrono>

namespace moravel {

CNetStatues::~CNetStatues() {
  if (!m_firstWorker.valid() && !m_secondWorker.valid()) return;
  // Running goes to 0 before the socket closes, so a worker woken by the
  // close sees that it must stop rather than retry.
  m_running = 0;
  if (m_socket != platform::kInvalidSocket) platform::CloseSocket(m_socket);
  const auto bound = std::chrono::milliseconds(kWorkerWaitMs);
  for (std::future<void>* worker : {&m_firstWorker, &m_secondWorker}) {
    if (worker->valid()) worker->wait_for(bound);
    *worker = std::future<void>();
  }
}

}  // namespace moravel
