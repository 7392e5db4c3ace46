#include "moravel/batch/workflow_job.h"

#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "common/platform/file_open.h"
#include "moravel/app/workflows/input_checks.h"
#include "moravel/app/workflows/messages.h"
#include "moravel/app/workflows/workflows.h"
#include "moravel/batch/snapshot_folder.h"
#include "moravel/link/utf8_text.h"

namespace moravel::batch {
namespace {

// The main dialog as one device of a batch plays it: the boxes hold the
// device's row and the command's argument, the question was asked once for
// the whole batch, and what the workflow shows comes back in its WorkflowOutcome.
class DeviceDialog final : public DialogInterface {
 public:
  DeviceDialog(const Device& device, const std::u16string& argument, const ProgressFunction* progress)
      : m_device(device), m_argument(argument), m_progress(progress) {}

  std::u16string ReadIpText() override { return std::u16string(m_device.ip); }
  std::u16string ReadDeviceNumberText() override { return std::u16string(m_device.number); }
  std::u16string ReadRingDurationText() override { return m_argument; }
  void SetVersionText(const std::u16string&) override {}
  void ShowMessage(const std::u16string&, MessageKind) override {}
  void ReportProgress(const TransferProgress& progress) override {
    if (m_progress && *m_progress) (*m_progress)(msg::ProgressText(progress));
  }
  void ClearProgress() override {
    if (m_progress && *m_progress) (*m_progress)(std::u16string());
  }
  bool AskYesNo(const std::u16string&, const std::u16string&) override { return true; }
  std::u16string PickFolder(const std::u16string&) override { return {}; }
  std::u16string PickPngFile() override { return m_argument; }

 private:
  const Device& m_device;
  const std::u16string& m_argument;
  const ProgressFunction* m_progress;
};

// One line per message, messages joined by "; ": a report cell and an
// output line must not be split by a message's own line breaks.
std::u16string JoinMessages(const std::vector<ShownMessage>& messages) {
  std::u16string joined;
  for (const ShownMessage& message : messages) {
    std::u16string line = message.text;
    while (!line.empty() && (line.back() == u'\n' || line.back() == u'\r')) line.pop_back();
    for (char16_t& c : line) {
      if (c == u'\n' || c == u'\r' || c == u'\t') c = u' ';
    }
    if (!joined.empty()) joined += u"; ";
    joined += line;
  }
  return joined;
}

JobResult RunWorkflow(const WorkflowJobSettings& settings,
                      const std::shared_ptr<FileSnapshots>& snapshots, const Device& device,
                      const CancelFlag& cancel, const ProgressFunction& progress) {
  const Job& job = *settings.job;
  DeviceDialog dialog(device, settings.argument, &progress);
  Workflows workflows(dialog);
  if (settings.haveWorkingFolder) workflows.SetWorkingFolder(settings.workingFolder);
  if (!settings.programFolder.empty()) workflows.SetProgramFolder(settings.programFolder);
  workflows.SetFileSnapshots(snapshots);
  workflows.SetExchangeLimits(settings.limits);
  const auto pause = settings.readBackPause;
  workflows.SetPause([pause](std::chrono::milliseconds) { std::this_thread::sleep_for(pause); });
  // A folder is made only for an address the workflow will accept: a row
  // with a broken IP cell is refused by the workflow before anything happens.
  if (job.traits.readsBack && CheckIpText(std::u16string(device.ip))) {
    const std::u16string folder = settings.readBackRoot + u"/" + std::u16string(device.ip);
    std::error_code error;
    std::filesystem::create_directories(common::PathFromUtf8(ToUtf8(folder)), error);
    workflows.SetReadBackFolder(folder);
  }
  workflows.SetCancelToken(&cancel);
  return ResultOf(job, job.run(workflows));
}

// Sleeps `duration`, waking early when the batch is cancelled; false then.
bool Sleep(std::chrono::milliseconds duration, const CancelFlag& cancel) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    if (cancel.IsCancelled()) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(50), end - std::chrono::steady_clock::now()));
  }
  return !cancel.IsCancelled();
}

JobResult Unconfirmed(std::u16string message) {
  JobResult result;
  result.message = std::move(message);
  result.unconfirmed = true;
  return result;
}

JobResult UpgradeAndWaitBack(const WorkflowJobSettings& settings,
                             const std::shared_ptr<FileSnapshots>& snapshots, const Device& device,
                             const CancelFlag& cancel, const ProgressFunction& progress) {
  const WaitBack& wait = *settings.waitBack;
  // A refused IP cell is the workflow's to report: it is never read here.
  std::optional<std::u16string> before;
  if (CheckIpText(std::u16string(device.ip))) before = ReadDeviceVersion(device.ip, settings.limits, &cancel).version;
  JobResult upgrade = RunWorkflow(settings, snapshots, device, cancel, progress);
  if (!upgrade.ok) return upgrade;

  // From here on the device has the package: a stop before its answer
  // leaves it unconfirmed, never cancelled or failed.
  const auto deadline = std::chrono::steady_clock::now() + wait.limit;
  bool wentAway = false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!Sleep(wait.interval, cancel)) return Unconfirmed(std::u16string(msg::kCancelledWholeFile));
    const std::optional<std::u16string> now =
        ReadDeviceVersion(device.ip, settings.limits, &cancel).version;
    if (cancel.IsCancelled()) return Unconfirmed(std::u16string(msg::kCancelledWholeFile));
    if (!now) {
      wentAway = true;
      continue;
    }
    if (wentAway || (before && *now != *before)) {
      return {true, (before ? *before : u"?") + u" → " + *now, false};
    }
  }
  if (wentAway) return Unconfirmed(NotBackMessage(wait.minutes));
  // It answered all along with the old version: the upgrade did not take.
  return {false, std::u16string(kVersionUnchanged), false};
}

// A device an earlier run left unconfirmed: it has the package, so only its
// return is awaited (within the wait-back, or one version read without one).
JobResult ConfirmDelivered(const WorkflowJobSettings& settings, const Device& device,
                           const CancelFlag& cancel) {
  const auto limit = settings.waitBack ? settings.waitBack->limit : std::chrono::milliseconds(0);
  const auto interval =
      settings.waitBack ? settings.waitBack->interval : std::chrono::milliseconds(0);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::u16string message;
  for (;;) {
    const WorkflowOutcome read = ReadDeviceVersion(device.ip, settings.limits, &cancel);
    if (cancel.IsCancelled()) return Unconfirmed(std::u16string(msg::kCancelledWholeFile));
    if (read.version) return {true, std::u16string(kConfirmedPrefix) + *read.version, false};
    message = JoinMessages(read.messages);
    if (std::chrono::steady_clock::now() >= deadline) break;
    if (!Sleep(interval, cancel)) return Unconfirmed(std::u16string(msg::kCancelledWholeFile));
  }
  return Unconfirmed(settings.waitBack ? NotBackMessage(settings.waitBack->minutes) : message);
}

}  // namespace

JobResult ResultOf(const Job& job, const WorkflowOutcome& outcome) {
  JobResult result;
  result.ok = outcome.Ok();
  result.message = outcome.version ? *outcome.version : JoinMessages(outcome.messages);
  result.notConnected = outcome.NotConnected();
  // The device holds the whole package and may be installing it.
  result.unconfirmed = !result.ok && job.traits.upgrade && outcome.wholeFileBeforeCancel;
  return result;
}

std::u16string NotBackMessage(int minutes) {
  return u"升级后" + FromUtf8(std::to_string(minutes)) + u"分钟内设备未重新上线";
}

WorkflowOutcome ReadDeviceVersion(std::u16string_view ip, const ExchangeLimits& limits,
                                  const CancelFlag* cancel) {
  Device device;
  device.ip = ip;
  const std::u16string none;
  DeviceDialog dialog(device, none, nullptr);
  Workflows workflows(dialog);
  workflows.SetExchangeLimits(limits);
  workflows.SetCancelToken(cancel);
  return workflows.OnReadVersion();
}

DeviceJob MakeWorkflowJob(WorkflowJobSettings settings) {
  // The copies live as long as the job: the runner lets it go when its last
  // device ended.
  auto folder = std::make_shared<SnapshotFolder>();
  auto snapshots = std::make_shared<FileSnapshots>(
      [folder](const std::filesystem::path& name, std::filesystem::path& copy, std::string& reason) {
        return folder->Place(name, copy, reason);
      });
  return [settings = std::move(settings), snapshots](const Device& device, const CancelFlag& cancel,
                                                     const ProgressFunction& progress,
                                                     Outcome earlier) {
    const bool upgrade = settings.job->traits.upgrade;
    if (upgrade && earlier == Outcome::kUnconfirmed && !settings.resend) {
      return ConfirmDelivered(settings, device, cancel);
    }
    if (upgrade && settings.waitBack) {
      return UpgradeAndWaitBack(settings, snapshots, device, cancel, progress);
    }
    return RunWorkflow(settings, snapshots, device, cancel, progress);
  };
}

}  // namespace moravel::batch
