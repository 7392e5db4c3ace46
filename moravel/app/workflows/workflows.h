// Moravel's workflows: one handler per button of the main dialog, UI-free.
// Each handler reads the dialog's inputs afresh, checks them, finds its local
// file, calls one or two device-link operations with the address it read,
// turns their codes into messages shown through the dialog, and returns its
// WorkflowOutcome (outcome.h); nothing is remembered between presses except the
// working folder (kept here).
//
// Workflows holds a reference to the dialog, which must outlive it. Handlers
// block the calling (user-interface) thread until the device exchange ends.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "moravel/app/workflows/dialog_interface.h"
#include "moravel/app/workflows/file_snapshots.h"
#include "moravel/app/workflows/outcome.h"
#include "moravel/link/exchange_context.h"

namespace moravel {

// The two contents of the host's DevType.ini (buttons 1021 and 1022).
enum class HandsetType { kWithHandset, kWithoutHandset };

class Workflows {
 public:
  explicit Workflows(DialogInterface& dialog);
  Workflows(const Workflows&) = delete;
  Workflows& operator=(const Workflows&) = delete;

  // Extension commands.
  WorkflowOutcome OnSetDeviceNumber();         // 1001
  WorkflowOutcome OnResetExtension();          // 1009
  WorkflowOutcome OnRestartExtension();        // 1010
  WorkflowOutcome OnSetSpeakerMode(int mode);  // 1028 with 0 (built-in), 1029 with 1 (external)
  WorkflowOutcome OnSetRingDuration();         // 1031
  WorkflowOutcome OnReadVersion();             // 1017

  // Configuration document transfer.
  WorkflowOutcome OnUploadExtensionConfig();   // 1006
  WorkflowOutcome OnDownloadHostConfig();      // 1014
  WorkflowOutcome OnUploadHostConfigUserDev(); // 1012
  WorkflowOutcome OnUploadHostConfigFlashDev();  // 1024

  // Firmware upgrades.
  WorkflowOutcome OnUpgradeImage();            // 1008
  WorkflowOutcome OnUpgradeHostPackage();      // 1013
  WorkflowOutcome OnUpgradeExtensionPackage(); // 1016

  // Host files and host restart.
  WorkflowOutcome OnReplaceLogo110x48();       // 1020
  WorkflowOutcome OnReplaceLogo110x90();       // 1023
  // 1021 kWithHandset, 1022 kWithoutHandset
  WorkflowOutcome OnSetHandsetType(HandsetType type);
  WorkflowOutcome OnRestartHost();             // 1011

  // 1015: asks the dialog for a folder; a cancelled choice leaves none.
  WorkflowOutcome OnChooseWorkingFolder();

  // Empty while no folder is chosen.
  const std::u16string& WorkingFolder() const { return m_workingFolder; }
  // For front ends that take the folder from elsewhere (moravel-cli --workdir).
  void SetWorkingFolder(std::u16string folder) { m_workingFolder = std::move(folder); }

  // The folder of the running executable, ending in "/". Tests point it elsewhere.
  const std::u16string& ProgramFolder() const { return m_programFolder; }
  void SetProgramFolder(std::u16string folder) { m_programFolder = std::move(folder); }

  // A batch shares one snapshot of each file among the workflows of all its
  // devices; without (nullptr) every press opens its file afresh.
  void SetFileSnapshots(std::shared_ptr<FileSnapshots> snapshots) { m_snapshots = std::move(snapshots); }
  // Where test_from_dev.xml is written (download, upload's read-back),
  // instead of the working folder of rule C: a batch gives every device a
  // folder of its own. Empty: rule C.
  void SetReadBackFolder(std::u16string folder) { m_readBackFolder = std::move(folder); }

  // Every exchange ends early when `cancel` is raised, and a run that is not
  // ok then ends kCancelled. nullptr: exchanges run to their end. The token
  // must outlive the workflows' calls.
  void SetCancelToken(const CancelToken* cancel) { m_cancel = cancel; }

  // The reply wait and minimum rate of every exchange (--reply-timeout,
  // --min-rate, the windows' reply-wait field); the defaults until set.
  void SetExchangeLimits(const ExchangeLimits& limits) { m_limits = limits; }
  const ExchangeLimits& Limits() const { return m_limits; }

  // The 500 ms pauses around the host read-back; tests replace the sleep.
  using PauseFunction = std::function<void(std::chrono::milliseconds)>;
  void SetPause(PauseFunction pause) { m_pause = std::move(pause); }

 private:
  // Hands the link's progress on to the dialog only when the figure it
  // shows changes (a transfer reports every 1 KiB packet); each exchange
  // starts afresh.
  class ProgressRelay final : public ProgressSink {
   public:
    explicit ProgressRelay(DialogInterface& dialog) : m_dialog(dialog) {}
    void Restart() { m_shown = false; }
    void ReportProgress(const TransferProgress& progress) override;
    void ClearProgress() override { m_dialog.ClearProgress(); }

   private:
    DialogInterface& m_dialog;
    bool m_shown = false;
    TransferProgress::Direction m_direction{};
    int64_t m_figure = 0;
  };

  // Runs one handler's steps and returns what they showed as its WorkflowOutcome.
  template <class Steps>
  WorkflowOutcome Run(Steps steps);
  void Show(std::u16string_view text, MessageKind kind);
  ExchangeContext Context(const std::string& address);
  // A context whose transfer records what it did in m_record (cleared here).
  ExchangeContext RecordingContext(const std::string& address);
  // After a sending operation returned `result` (its success code is 0):
  // when the exchange was cancelled, says what the device was left with and
  // returns true; the caller then shows nothing else.
  bool ShowIfCancelled(int result);
  // PutFile of a local file, from the batch's snapshot when there is one,
  // with the message of its code.
  int SendFile(const std::string& address, const std::u16string& localPath,
               std::u16string_view remote);
  // GetFile with the message of its code.
  void ReceiveFile(const std::string& address, std::u16string_view remote,
                   const std::u16string& localPath);
  // The one way a workflow finds the local file it sends: the batch's copy
  // when there is a batch, the file itself otherwise, read from disk as it
  // goes. A file longer than maxLength is kTooLarge.
  OpenResult OpenUpload(const std::u16string& path, DiskFileSource& source,
                        uint64_t maxLength = kMaxSentFileLength);
  std::u16string ReadBackPath() const;
  // Empty test (when asked), format test; false after showing the failing
  // step's message.
  bool AddressSteps(bool emptyTest, std::string& address);
  void UploadHostConfig(const std::u16string& remote, bool closingMessage);
  void ReplaceLogo(const std::u16string& remote);

  DialogInterface& m_dialog;
  ProgressRelay m_progress;
  std::u16string m_workingFolder;
  std::u16string m_programFolder;
  PauseFunction m_pause;
  std::shared_ptr<FileSnapshots> m_snapshots;
  std::u16string m_readBackFolder;
  const CancelToken* m_cancel = nullptr;
  ExchangeLimits m_limits;
  TransferRecord m_record;
  WorkflowOutcome m_outcome;  // of the handler that runs
};

}  // namespace moravel
