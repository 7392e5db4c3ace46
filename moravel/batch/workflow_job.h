// A job of Moravel's jobs table as a DeviceJob for the batch runner: per
// device it runs the very workflow of the job's button, with the device's
// row in the boxes, so it makes the same wire exchanges and shows the same
// messages as the single-device command; the workflow's WorkflowOutcome becomes the
// device's result.
//
// What a batch adds around the workflow:
// - set-number takes each device's number from its row (column A);
// - one snapshot of every local file for the whole batch (FileSnapshots),
//   a copy on disk in a private folder (SnapshotFolder) removed at its end;
// - download-host and the read-back of the uploads write test_from_dev.xml
//   into a folder per device, named by its address, under `readBackRoot`;
// - wait-back for the upgrade jobs: the version is read before the upgrade
//   and polled after it until the device has come back; a device that does
//   not answer within the wait is "unconfirmed";
// - an upgrade whose package went out whole before a cancel is
//   "unconfirmed", not "cancelled";
// - an upgrade job over a device an earlier run left "unconfirmed" only
//   waits for the device and reads its version (then "ok"): the package it
//   has is never sent again unless `resend` says so.
//
// Every exchange names its device and carries the batch's cancel token, so
// jobs share nothing process-wide and run fully in parallel.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "moravel/app/workflows/file_snapshots.h"
#include "moravel/app/workflows/jobs.h"
#include "moravel/batch/batch_runner.h"
#include "moravel/link/exchange_limits.h"

namespace moravel::batch {

struct WaitBack {
  int minutes = 10;                      // as the technician gave it (for the message)
  std::chrono::milliseconds limit{600000};  // how long to poll after the upgrade
  std::chrono::milliseconds interval{2000};  // between two version reads
};

struct WorkflowJobSettings {
  const Job* job = nullptr;
  // The ring duration or the picture's path (the argument of the command);
  // set-number ignores it and takes the device's number.
  std::u16string argument;
  bool haveWorkingFolder = false;
  std::u16string workingFolder;
  // Under this folder every device gets its folder for test_from_dev.xml.
  std::u16string readBackRoot;
  // Empty: the folder of the running program (rule A).
  std::u16string programFolder;
  std::optional<WaitBack> waitBack;  // upgrade jobs only
  // Every exchange's reply wait and minimum rate.
  ExchangeLimits limits;
  // Upgrade jobs: send the package again to devices left "unconfirmed".
  bool resend = false;
  // The pauses around the host read-back (tests shorten them).
  std::chrono::milliseconds readBackPause{500};
};

DeviceJob MakeWorkflowJob(WorkflowJobSettings settings);

// The version job run on one device: its outcome holds the version text, or
// the workflow's message when the device did not answer. A raised `cancel`
// ends the exchange early (nothing is answered then).
WorkflowOutcome ReadDeviceVersion(std::u16string_view ip, const ExchangeLimits& limits = {},
                                  const CancelFlag* cancel = nullptr);

// One device's result as the batch keeps it: the version, or the messages
// joined on one line.
JobResult ResultOf(const Job& job, const WorkflowOutcome& outcome);

// Wait-back's messages.
std::u16string NotBackMessage(int minutes);       // "升级后%d分钟内设备未重新上线"
inline constexpr std::u16string_view kVersionUnchanged = u"升级后版本未变化";
// An unconfirmed device that answered its version on a rerun: this text and the version.
inline constexpr std::u16string_view kConfirmedPrefix = u"已确认版本 ";

}  // namespace moravel::batch
