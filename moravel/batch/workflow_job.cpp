#include "moravel/batch/workflow_job.h"

#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "common/platform/file_open.h"
#include "moravel/app/workflows/input_checks.h"
#include "moravel/app/workflows/messages.h"
#include "moravel/app/workflows/workflows.h"
#include "moravel/link/utf8_text.h"

namespace moravel::batch {
namespace {

// The main dialog as one device of a batch plays it: the boxes hold the
// device's row and the command's argument, the question was asked once for
// the whole batch, and what the workflow shows is kept as the result.
class DeviceDialog final : public DialogInterface {
 public:
  DeviceDialog(const Device& device, const std::u16string& argument, const ProgressFunction* progress)
      : m_device(device), m_argument(argument), m_progress(progress) {}

  std::u16string ReadIpText() override { return std::u16string(m_device.ip); }
  std::u16string ReadDeviceNumberText() override { return std::u16string(m_device.number); }
  std::u16string ReadRingDurationText() override { return m_argument; }
  void SetVersionText(const std::u16string& text) override {
    versionShown = true;
    version = text;
  }
  void ShowMessage(const std::u16string& text, const std::u16string&, MessageIcon) override {
    messages.push_back(text);
    if (msg::IsSuccessMessage(text)) ++successes;
    else ++others;
  }
  void SetProgressText(const std::u16string& text) override {
    if (m_progress && *m_progress) (*m_progress)(text);
  }
  bool AskYesNo(const std::u16string&, const std::u16string&) override { return true; }
  std::u16string PickFolder(const std::u16string&) override { return {}; }
  std::u16string PickPngFile() override { return m_argument; }

  std::vector<std::u16string> messages;
  int successes = 0;
  int others = 0;
  bool versionShown = false;
  std::u16string version;

 private:
  const Device& m_device;
  const std::u16string& m_argument;
  const ProgressFunction* m_progress;
};

// One line per message, messages joined by "; ": a report cell and an
// output line must not be split by a message's own line breaks.
std::u16string JoinMessages(const std::vector<std::u16string>& messages) {
  std::u16string joined;
  for (const std::u16string& message : messages) {
    std::u16string line = message;
    while (!line.empty() && (line.back() == u'\n' || line.back() == u'\r')) line.pop_back();
    for (char16_t& c : line) {
      if (c == u'\n' || c == u'\r' || c == u'\t') c = u' ';
    }
    if (!joined.empty()) joined += u"; ";
    joined += line;
  }
  return joined;
}

JobResult Judge(const Job& job, const DeviceDialog& dialog) {
  JobResult result;
  result.ok = JobSucceeded(job, dialog.successes, dialog.others, dialog.versionShown);
  result.message = dialog.versionShown ? dialog.version : JoinMessages(dialog.messages);
  if (!result.ok && !dialog.messages.empty()) {
    result.notConnected = true;
    for (const std::u16string& message : dialog.messages) {
      result.notConnected &= IsConnectionFailure(message);
    }
  }
  return result;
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
  workflows.SetBatchExchange(&cancel);
  job.run(workflows);
  JobResult result = Judge(job, dialog);
  // The device holds the whole package and may be installing it.
  result.unconfirmed = !result.ok && job.traits.upgrade && workflows.CancelledAfterWholeFile();
  return result;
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
  if (CheckIpText(std::u16string(device.ip))) before = ReadDeviceVersion(device.ip, nullptr, settings.limits, &cancel);
  JobResult upgrade = RunWorkflow(settings, snapshots, device, cancel, progress);
  if (!upgrade.ok) return upgrade;

  // From here on the device has the package: a stop before its answer
  // leaves it unconfirmed, never cancelled or failed.
  const auto deadline = std::chrono::steady_clock::now() + wait.limit;
  bool wentAway = false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!Sleep(wait.interval, cancel)) return Unconfirmed(std::u16string(msg::kCancelledWholeFile));
    const std::optional<std::u16string> now =
        ReadDeviceVersion(device.ip, nullptr, settings.limits, &cancel);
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
    const std::optional<std::u16string> version = ReadDeviceVersion(device.ip, &message, settings.limits, &cancel);
    if (cancel.IsCancelled()) return Unconfirmed(std::u16string(msg::kCancelledWholeFile));
    if (version) return {true, std::u16string(kConfirmedPrefix) + *version, false};
    if (std::chrono::steady_clock::now() >= deadline) break;
    if (!Sleep(interval, cancel)) return Unconfirmed(std::u16string(msg::kCancelledWholeFile));
  }
  return Unconfirmed(settings.waitBack ? NotBackMessage(settings.waitBack->minutes) : message);
}

}  // namespace

bool IsConnectionFailure(std::u16string_view message) {
  return message == msg::kConnectFailed || message == msg::kVersionConnectFailed ||
         message == u"连接设备失败";
}

std::u16string NotBackMessage(int minutes) {
  return u"升级后" + FromUtf8(std::to_string(minutes)) + u"分钟内设备未重新上线";
}

std::optional<std::u16string> ReadDeviceVersion(std::u16string_view ip, std::u16string* message,
                                                const ExchangeLimits& limits,
                                                const CancelFlag* cancel) {
  Device device;
  device.ip = ip;
  const std::u16string none;
  DeviceDialog dialog(device, none, nullptr);
  Workflows workflows(dialog);
  workflows.SetExchangeLimits(limits);
  workflows.SetBatchExchange(cancel);
  FindJob("version")->run(workflows);
  if (dialog.versionShown) return dialog.version;
  if (message) *message = JoinMessages(dialog.messages);
  return std::nullopt;
}

DeviceJob MakeWorkflowJob(WorkflowJobSettings settings) {
  auto snapshots = std::make_shared<FileSnapshots>();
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
