/*
 * Runs the simulated fleet behind a hidden implementation that owns the options, the event loop
 * and the loop's thread; the public calls only forward to it. Starting builds the devices, checks
 * the descriptor limit, opens the loop and only then launches the thread, so a failure in those
 * steps is reported with no thread running. Stopping asks the loop to end and joins the thread.
 * The loop object is kept after that, so states can still be read.
 */
#include "moravel/devsim/device_simulator.h"

#include <thread>

#include "moravel/devsim/event_loop.h"
#include "moravel/devsim/fleet.h"
#include "moravel/link/platform_socket.h"

namespace moravel::devsim {
namespace {

// Descriptors besides the listeners: standard streams, the wake-up pair, the
// files being sent or stored, and room for the connections of a batch.
constexpr int64_t kSpareDescriptors = 1024;
// Below this many beyond the listeners the fleet could hardly serve anyone.
constexpr int64_t kMinimumSpare = 16;

}  // namespace

class DeviceSimulator::Impl {
 public:
  explicit Impl(DeviceSimulatorOptions options) : m_options(std::move(options)) {}
  // The thread must be joined before the members go: destroying a joinable std::thread terminates
  // the process.
  ~Impl() { Stop(); }

  bool Start(std::string* error) {
    std::vector<std::unique_ptr<SimulatedDevice>> fleet;
    if (!BuildFleet(m_options, &fleet, error)) return false;
    // Two listeners per device, one for each service. For 1000 devices that is 2000: 3024
    // descriptors are asked for, and a limit of 2016 or more is accepted.
    const int64_t listeners = 2 * static_cast<int64_t>(fleet.size());
    const int64_t limit = platform::RaiseSocketLimit(listeners + kSpareDescriptors);
    if (limit < listeners + kMinimumSpare) {
      *error = std::to_string(fleet.size()) + " devices need more than " +
               std::to_string(listeners + kMinimumSpare) +
               " open files, and the limit is " + std::to_string(limit) +
               " (raise it with ulimit -n)";
      return false;
    }
    m_loop = std::make_unique<EventLoop>(std::move(fleet), m_options.idleTimeoutMs, m_options.log);
    if (!m_loop->Open(error)) {
      m_loop.reset();
      return false;
    }
    m_thread = std::thread([this] { m_loop->Run(); });
    return true;
  }

  void Stop() {
    // Makes Stop do nothing before a successful Start or when repeated, as when the destructor
    // follows an explicit call.
    if (!m_thread.joinable()) return;
    m_loop->RequestStop();
    m_thread.join();
  }

  DeviceState State(std::size_t device) const {
    return m_loop ? m_loop->State(device) : DeviceState{};
  }
  std::size_t DeviceCount() const { return m_loop ? m_loop->DeviceCount() : 0; }
  bool WaitForRequests(int count, int timeoutMs) const {
    return m_loop && m_loop->WaitForRequests(count, timeoutMs);
  }

 private:
  DeviceSimulatorOptions m_options;
  std::unique_ptr<EventLoop> m_loop;
  std::thread m_thread;
};

DeviceSimulator::DeviceSimulator(DeviceSimulatorOptions options)
    : m_impl(std::make_unique<Impl>(std::move(options))) {}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that class.
DeviceSimulator::~DeviceSimulator() = default;

bool DeviceSimulator::Start(std::string* error) { return m_impl->Start(error); }

void DeviceSimulator::Stop() { m_impl->Stop(); }

DeviceState DeviceSimulator::State() const { return m_impl->State(0); }

DeviceState DeviceSimulator::State(std::size_t device) const { return m_impl->State(device); }

std::size_t DeviceSimulator::DeviceCount() const { return m_impl->DeviceCount(); }

bool DeviceSimulator::WaitForRequests(int count, int timeoutMs) const {
  return m_impl->WaitForRequests(count, timeoutMs);
}

}  // namespace moravel::devsim
