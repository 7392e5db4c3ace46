/*
 * Runs a job for each queued device on a limited number of threads, with delayed retries, two
 * strengths of stopping and an optional observer. Start launches the workers; each loops in Work,
 * taking a device from Next, running the job unlocked and passing its result to Finish, which
 * settles or requeues it. m_mutex guards the queue, counts and results, and m_wake rouses workers
 * when these change. Wait joins the threads and settles devices left waiting for a retry.
 */
#include "moravel/batch/batch_runner.h"

#include <algorithm>

namespace moravel::batch {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kMaxBackoff{30000};

// Doubles per attempt up to the cap. With a base of 1000 ms, attempts 1, 2 and 3 give 1000, 2000
// and 4000; attempt 6 reaches 32000 and is cut to 30000. Stopping the loop at the cap also
// prevents overflow.
std::chrono::milliseconds Backoff(std::chrono::milliseconds base, int attempt) {
  std::chrono::milliseconds backoff = base;
  for (int i = 1; i < attempt && backoff < kMaxBackoff; ++i) backoff *= 2;
  return std::min(backoff, kMaxBackoff);
}

}  // namespace

BatchRunner::BatchRunner(const std::vector<Device>& devices, std::vector<size_t> toRun,
                         std::vector<DeviceResult> results, DeviceJob job,
                         BatchOptions options, BatchObserver* observer)
    : m_devices(devices),
      m_job(std::move(job)),
      m_options(options),
      m_observer(observer),
      m_results(std::move(results)),
      m_firstStart(devices.size()) {
  m_results.resize(devices.size());
  // Keeps each outcome from before this run, since Finish overwrites m_results; the job receives
  // it as its last argument.
  for (const DeviceResult& result : m_results) m_earlier.push_back(result.outcome);
  m_options.jobs = std::clamp(m_options.jobs, 1, 256);
  // The clock's zero point serves as "ready at once"; only retries carry a later time.
  for (size_t index : toRun) m_queue.push_back({index, Clock::time_point{}});
  m_counts.total = toRun.size();
}

// A thread still joinable when destroyed would end the process. Wait may also call the observer,
// which must therefore still exist.
BatchRunner::~BatchRunner() {
  Cancel();
  Wait();
}

void BatchRunner::Start() {
  std::lock_guard lock(m_mutex);
  if (m_started) return;
  m_started = true;
  // Never more threads than devices: 3 devices with 8 jobs start 3. An empty queue starts none,
  // and Finished is true at once.
  const size_t workers = std::min(m_queue.size(), static_cast<size_t>(m_options.jobs));
  m_workersLeft = workers;
  for (size_t i = 0; i < workers; ++i) m_workers.emplace_back([this] { Work(); });
}

void BatchRunner::Stop() {
  m_stopping = true;
  // Taken after the flag is set, so a worker between its check and its wait cannot miss the
  // wake-up. Running jobs are left to end.
  std::lock_guard lock(m_mutex);
  m_wake.notify_all();
}

void BatchRunner::Cancel() {
  m_cancel.Cancel();
  Stop();
}

void BatchRunner::RequestStop() {
  // The first request lets running jobs end; from the second on, they are cancelled too.
  if (m_stopRequests.fetch_add(1) == 0) Stop();
  else Cancel();
}

void BatchRunner::Wait() {
  for (std::thread& worker : m_workers) {
    if (worker.joinable()) worker.join();
  }
  // Devices still waiting for a retry end with their last attempt's result.
  std::vector<std::pair<size_t, DeviceResult>> finished;
  {
    std::lock_guard lock(m_mutex);
    for (const Pending& pending : m_queue) {
      // Devices never started stay in the queue and are not counted, so done can remain below
      // total.
      if (!m_firstStart[pending.index]) continue;
      const DeviceResult& result = m_results[pending.index];
      ++m_counts.done;
      ++m_counts.failed;
      finished.emplace_back(pending.index, result);
    }
    // Removed so that a second Wait, such as the destructor's, does not count or report them
    // again.
    std::erase_if(m_queue, [this](const Pending& p) { return m_firstStart[p.index].has_value(); });
  }
  if (m_observer) {
    for (const auto& [index, result] : finished) m_observer->DeviceFinished(index, result);
  }
}

bool BatchRunner::Finished() const {
  std::lock_guard lock(m_mutex);
  return m_started && m_workersLeft == 0;
}

BatchCounts BatchRunner::Counts() const {
  std::lock_guard lock(m_mutex);
  return m_counts;
}

std::vector<DeviceResult> BatchRunner::Results() const {
  std::lock_guard lock(m_mutex);
  return m_results;
}

bool BatchRunner::Next(size_t& index) {
  std::unique_lock lock(m_mutex);
  for (;;) {
    const bool tooManyFailures =
        m_options.maxFailures > 0 && m_failures >= static_cast<size_t>(m_options.maxFailures);
    // maxFailures of 0 or less means no limit.
    if (m_stopping || tooManyFailures) return false;
    if (m_queue.empty()) {
      // A running device may still come back for a retry.
      if (m_counts.running == 0) return false;
      m_wake.wait(lock);
      continue;
    }
    const Clock::time_point now = Clock::now();
    Clock::time_point earliest = Clock::time_point::max();
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
      if (it->notBefore <= now) {
        index = it->index;
        m_queue.erase(it);
        ++m_counts.running;
        DeviceResult& result = m_results[index];
        // Kept across retries, so the reported seconds include the backoff pauses.
        if (!m_firstStart[index]) m_firstStart[index] = now;
        ++result.attempts;
        return true;
      }
      earliest = std::min(earliest, it->notBefore);
    }
    // Finish or Stop can end this wait early; the loop then looks at everything anew.
    m_wake.wait_until(lock, earliest);
  }
}

void BatchRunner::Work() {
  size_t index = 0;
  while (Next(index)) {
    int attempt;
    {
      std::lock_guard lock(m_mutex);
      attempt = m_results[index].attempts;
    }
    if (m_observer) m_observer->DeviceStarted(index, attempt);
    JobResult result;
    const Outcome earlier = m_earlier[index];
    if (m_observer) {
      const ProgressFunction progress = [this, index](const std::u16string& text) {
        m_observer->DeviceProgress(index, text);
      };
      result = m_job(m_devices[index], m_cancel, progress, earlier);
    } else {
      result = m_job(m_devices[index], m_cancel, [](const std::u16string&) {}, earlier);
    }
    Finish(index, result);
  }
  // Declared before the lock, so it is destroyed after the mutex is released.
  DeviceJob spent;
  std::lock_guard lock(m_mutex);
  // What the job holds for the whole batch (its file copies) goes with the
  // last worker, not with the runner, which a window may keep for long.
  if (--m_workersLeft == 0) spent = std::move(m_job);
  m_wake.notify_all();
}

void BatchRunner::Finish(size_t index, const JobResult& jobResult) {
  DeviceResult finished;
  {
    std::lock_guard lock(m_mutex);
    --m_counts.running;
    DeviceResult& result = m_results[index];
    const Clock::time_point now = Clock::now();
    result.seconds = std::chrono::duration<double>(now - *m_firstStart[index]).count();
    result.message = jobResult.message;
    // Success and unconfirmed come before the token, so a cancel does not hide what the job
    // reported.
    if (jobResult.ok) result.outcome = Outcome::kOk;
    else if (jobResult.unconfirmed) result.outcome = Outcome::kUnconfirmed;
    else if (m_cancel.IsCancelled()) result.outcome = Outcome::kCancelled;
    else result.outcome = Outcome::kFailed;

    // With retries at 2, attempts 1 and 2 may be repeated and attempt 3 is final.
    const bool retry = result.outcome == Outcome::kFailed && jobResult.notConnected &&
                       !m_stopping && result.attempts <= m_options.retries;
    if (retry) {
      m_queue.push_back({index, now + Backoff(m_options.retryBackoff, result.attempts)});
      m_wake.notify_all();
      return;
    }
    ++m_counts.done;
    if (result.outcome == Outcome::kOk) {
      ++m_counts.ok;
    } else if (result.outcome == Outcome::kUnconfirmed) {
      ++m_counts.unconfirmed;
      ++m_failures;
    } else {
      ++m_counts.failed;
      // A cancelled device counts as failed but does not use up maxFailures.
      if (result.outcome == Outcome::kFailed) ++m_failures;
    }
    // Copied so the observer can be called without the lock and may itself ask for Counts or
    // Results.
    finished = result;
    m_wake.notify_all();
  }
  if (m_observer) m_observer->DeviceFinished(index, finished);
}

// Blocks until the batch ends; results stand in the order of devices.
std::vector<DeviceResult> RunAll(const std::vector<Device>& devices, DeviceJob job,
                                 BatchOptions options) {
  std::vector<size_t> toRun(devices.size());
  for (size_t i = 0; i < toRun.size(); ++i) toRun[i] = i;
  BatchRunner runner(devices, std::move(toRun), std::vector<DeviceResult>(devices.size()),
                     std::move(job), options, nullptr);
  runner.Start();
  runner.Wait();
  return runner.Results();
}

}  // namespace moravel::batch
