// Moravel's workflows: one handler per button of the main dialog, UI-free.
// Each handler reads the dialog's inputs afresh, checks them, finds its local
// file, calls one or two device-link operations, shows the outcome through
// the dialog and returns; nothing is remembered between presses except the
// working folder (kept here) and the link's current device address.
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
  void OnSetDeviceNumber();          // 1001
  void OnResetExtension();           // 1009
  void OnRestartExtension();         // 1010
  void OnSetSpeakerMode(int mode);   // 1028 with 0 (built-in), 1029 with 1 (external)
  void OnSetRingDuration();          // 1031
  void OnReadVersion();              // 1017

  // Configuration document transfer.
  void OnUploadExtensionConfig();    // 1006
  void OnDownloadHostConfig();       // 1014
  void OnUploadHostConfigUserDev();  // 1012
  void OnUploadHostConfigFlashDev(); // 1024

  // Firmware upgrades.
  void OnUpgradeImage();             // 1008
  void OnUpgradeHostPackage();       // 1013
  void OnUpgradeExtensionPackage();  // 1016

  // Host files and host restart.
  void OnReplaceLogo110x48();        // 1020
  void OnReplaceLogo110x90();        // 1023
  void OnSetHandsetType(HandsetType type);  // 1021 kWithHandset, 1022 kWithoutHandset
  void OnRestartHost();              // 1011

  // 1015: asks the dialog for a folder; a cancelled choice leaves none.
  void OnChooseWorkingFolder();

  // Empty while no folder is chosen.
  const std::u16string& WorkingFolder() const { return m_workingFolder; }
  // For front ends that take the folder from elsewhere (moravel-cli --workdir).
  void SetWorkingFolder(std::u16string folder) { m_workingFolder = std::move(folder); }

  // The folder of the running executable, ending in "/". Tests point it elsewhere.
  const std::u16string& ProgramFolder() const { return m_programFolder; }
  void SetProgramFolder(std::u16string folder) { m_programFolder = std::move(folder); }

  // A batch shares one snapshot of each file among the workflows of all its
  // devices; without (nullptr) every press reads its file afresh.
  void SetFileSnapshots(std::shared_ptr<FileSnapshots> snapshots) { m_snapshots = std::move(snapshots); }
  // Where test_from_dev.xml is written (download, upload's read-back),
  // instead of the working folder of rule C: a batch gives every device a
  // folder of its own. Empty: rule C.
  void SetReadBackFolder(std::u16string folder) { m_readBackFolder = std::move(folder); }

  // Every exchange ends early when `cancel` is raised; the current device
  // address is still set as a single press sets it. nullptr: exchanges run
  // to their end. The token must outlive the workflows' calls.
  void SetCancelToken(const CancelToken* cancel) { m_cancel = cancel; }

  // For a batch's job: every exchange names its device itself (the link's
  // process-wide current device address is left alone) and ends early when
  // `cancel` is raised. The token must outlive the workflows' calls.
  void SetBatchExchange(const CancelToken* cancel) {
    m_cancel = cancel;
    m_sharesCurrentAddress = false;
  }

  // The reply wait and minimum rate of every exchange (--reply-timeout,
  // --min-rate, the windows' reply-wait field); the defaults until set.
  void SetExchangeLimits(const ExchangeLimits& limits) { m_limits = limits; }
  const ExchangeLimits& Limits() const { return m_limits; }
  // True when the file of the last sending exchange went out whole before
  // a cancel ended that exchange (a package waiting for the device's
  // answer): the device may be installing it.
  bool CancelledAfterWholeFile() const { return m_cancelledAfterWholeFile; }

  // The 500 ms pauses around the host read-back; tests replace the sleep.
  using PauseFunction = std::function<void(std::chrono::milliseconds)>;
  void SetPause(PauseFunction pause) { m_pause = std::move(pause); }

 private:
  void Show(std::u16string_view text);
  ExchangeContext Context(const std::string& address) const;
  // A context whose sending operation records what went out in m_delivery
  // (cleared here, with the flag above).
  ExchangeContext SendingContext(const std::string& address);
  // After a sending operation returned `result` (its success code is 0):
  // when the exchange was cancelled, says what the device was left with and
  // returns true; the caller then shows nothing else.
  bool ShowIfCancelled(int result);
  // PutFile of a local file, from the batch's snapshot when there is one.
  int SendFile(const std::string& address, const std::u16string& localPath,
               std::u16string_view remote);
  ReadResult ReadFile(const std::u16string& path, FileBytes& bytes);
  std::u16string ReadBackPath() const;
  // Empty test (when asked), format test, current device address (when
  // asked); false after showing the failing step's message.
  bool AddressSteps(bool emptyTest, bool setCurrentAddress, std::string& address);
  void UploadHostConfig(const std::u16string& remote, bool closingMessage);
  void ReplaceLogo(const std::u16string& remote);

  DialogInterface& m_dialog;
  std::u16string m_workingFolder;
  std::u16string m_programFolder;
  PauseFunction m_pause;
  std::shared_ptr<FileSnapshots> m_snapshots;
  std::u16string m_readBackFolder;
  const CancelToken* m_cancel = nullptr;
  ExchangeLimits m_limits;
  bool m_sharesCurrentAddress = true;
  DeliveryRecord m_delivery;
  bool m_cancelledAfterWholeFile = false;
};

}  // namespace moravel
