#include "moravel/app/workflows/workflows.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "common/platform/atomic_file.h"
#include "common/platform/file_open.h"
#include "moravel/app/workflows/input_checks.h"
#include "moravel/app/workflows/local_paths.h"
#include "moravel/app/workflows/messages.h"
#include "moravel/link/utf8_text.h"
#include "moravel/link/command_messages.h"
#include "moravel/link/file_transfer.h"
#include "moravel/link/file_source.h"
#include "moravel/link/image_upgrade.h"

namespace moravel {

namespace {

constexpr char16_t kUserDevConfig[] = u"\\UserDev\\test.xml";
constexpr char16_t kFlashDevConfig[] = u"\\FlashDev\\root\\test.xml";
constexpr char16_t kUserDevPackage[] = u"\\UserDev\\update.rar";
constexpr char16_t kLogo48Remote[] = u"\\FlashDev\\root\\image\\logo.png";
constexpr char16_t kLogo90Remote[] = u"\\FlashDev\\root\\image\\logo_zandu2.png";
constexpr char16_t kDevTypeRemote[] = u"\\FlashDev\\root\\DevType.ini";

constexpr char16_t kConfigName[] = u"test.xml";
constexpr char16_t kReadBackName[] = u"test_from_dev.xml";
constexpr char16_t kImageName[] = u"Image.dd";
constexpr char16_t kPackageName[] = u"update.rar";
constexpr char16_t kDevTypeName[] = u"DevType.ini";

constexpr auto kReadBackPause = std::chrono::milliseconds(500);

std::filesystem::path ToFsPath(const std::u16string& path) {
  return common::PathFromUtf8(ToUtf8(path));
}

void PrintOpenError(const std::u16string& path) {
  std::printf("open file %s error\r\n", ToUtf8(path).c_str());
  std::fflush(stdout);
}

}  // namespace

Workflows::Workflows(DialogInterface& dialog)
    : m_dialog(dialog),
      m_programFolder(ExecutableFolder()),
      m_pause([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }) {}

ReadResult Workflows::ReadFile(const std::u16string& path, FileBytes& bytes) {
  return m_snapshots ? m_snapshots->Read(path, bytes) : ReadLocalFile(path, bytes);
}

std::u16string Workflows::ReadBackPath() const {
  if (m_readBackFolder.empty()) return RootRulePath(m_workingFolder, kReadBackName);
  return RootRulePath(m_readBackFolder, kReadBackName);
}

ExchangeContext Workflows::Context(const std::string& address) const {
  ExchangeContext context;
  context.address = address;
  context.progress = &m_dialog;
  context.cancel = m_cancel;
  context.limits = m_limits;
  return context;
}

ExchangeContext Workflows::SendingContext(const std::string& address) {
  m_delivery = DeliveryRecord{};
  m_cancelledAfterWholeFile = false;
  ExchangeContext context = Context(address);
  context.delivery = &m_delivery;
  return context;
}

bool Workflows::ShowIfCancelled(int result) {
  if (result == 0 || m_cancel == nullptr || !m_cancel->IsCancelled()) return false;
  m_cancelledAfterWholeFile = m_delivery.whole;
  Show(m_delivery.whole ? msg::kCancelledWholeFile : msg::kCancelledPartFile);
  return true;
}

int Workflows::SendFile(const std::string& address, const std::u16string& localPath,
                        std::u16string_view remote) {
  FileBytes bytes;
  int result;
  // With snapshots every device gets the batch's one copy; a file that
  // cannot be read is left to PutFile, which reports it in its own words.
  if (m_snapshots && m_snapshots->Read(localPath, bytes) == ReadResult::kOk) {
    SharedBufferSource source(bytes, ToUtf8(localPath));
    result = PutFile(SendingContext(address), source, remote, m_dialog);
  } else {
    result = PutFile(SendingContext(address), localPath, remote, m_dialog);
  }
  // PutFile shows its own messages, but none for a cancel.
  if (result == kPutFileCancelled) ShowIfCancelled(result);
  return result;
}

void Workflows::Show(std::u16string_view text) {
  m_dialog.ShowMessage(std::u16string(text), kAppTitle, MessageIcon::kWarning);
}

bool Workflows::AddressSteps(bool emptyTest, bool setCurrentAddress, std::string& address) {
  if (emptyTest && m_dialog.ReadIpText().empty()) {
    Show(msg::kIpEmpty);
    return false;
  }
  const std::u16string ip = m_dialog.ReadIpText();
  if (!CheckIpText(ip)) {
    Show(msg::IpMalformed(ip));
    return false;
  }
  if (setCurrentAddress && m_sharesCurrentAddress) SetCurrentDeviceAddress(ip);
  address = ToAddressText(ip);
  return true;
}

// ---- Extension commands ----

void Workflows::OnSetDeviceNumber() {
  std::string address;
  if (!AddressSteps(true, false, address)) return;
  const std::u16string number = m_dialog.ReadDeviceNumberText();
  if (!DeviceNumberStartsWithOne(number)) {
    Show(msg::kFirstDigitNotOne);
    return;
  }
  const int result = SetDeviceNumber(Context(address), number);
  if (result == 0) Show(msg::kSetOk);
  else if (result == 1) Show(msg::kRoomNumberWrong);
  else if (result == -1) Show(msg::kConnectFailed);
  else Show(msg::kSetFailed);
}

void Workflows::OnResetExtension() {
  if (!m_dialog.AskYesNo(std::u16string(msg::kResetQuestion), std::u16string(msg::kResetTitle))) {
    return;
  }
  std::string address;
  if (!AddressSteps(true, false, address)) return;
  const int result = SendControlCommand(Context(address), kCmdReset);
  if (result == 0) Show(msg::kResetOk);
  else if (result == -1) Show(msg::kConnectFailed);
  else Show(msg::kResetFailed);
}

void Workflows::OnRestartExtension() {
  std::string address;
  if (!AddressSteps(true, false, address)) return;
  const int result = SendControlCommand(Context(address), kCmdRestart);
  if (result == 0) Show(msg::kRestartOk);
  else if (result == -1) Show(msg::kConnectFailed);
  else Show(msg::kRestartFailed);
}

void Workflows::OnSetSpeakerMode(int mode) {
  std::string address;
  if (!AddressSteps(true, false, address)) return;
  const int result = SetSpeakerMode(Context(address), mode);
  // A device reply of 0, or a code the table does not name, shows nothing.
  if (result >= 1) Show(msg::kSetOk);
  else if (result == kReplyTimedOut) Show(msg::kReplyTimedOut);
  else if (result == -1) Show(msg::kConnectFailed);
  else if (result == -2) Show(msg::kSendError);
  else if (result == -3) Show(msg::kReceiveError);
}

void Workflows::OnSetRingDuration() {
  std::string address;
  if (!AddressSteps(true, false, address)) return;
  // The box is read into room for 31 characters; anything beyond is not seen.
  constexpr size_t kRingTextRoom = 31;
  const long seconds = ParseDecimalLong(m_dialog.ReadRingDurationText().substr(0, kRingTextRoom));
  if (seconds < 0 || seconds > 9) {
    Show(msg::kRingOutOfRange);
    return;
  }
  const int result = SetRingDuration(Context(address), static_cast<int>(seconds));
  if (result == kReplyTimedOut) Show(msg::kReplyTimedOut);
  else Show(result >= 0 ? msg::kRingOk : msg::kRingFailed);
}

void Workflows::OnReadVersion() {
  std::string address;
  if (!AddressSteps(true, false, address)) return;
  // Two zero bytes after the 64-byte reply, so the text always ends.
  unsigned char buffer[64 + 2] = {};
  const int result = ReadVersion(Context(address), buffer);
  if (result == 0) {
    std::u16string text;
    for (size_t i = 0; i + 1 < sizeof buffer; i += 2) {
      const char16_t unit = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
      if (unit == 0) break;
      text.push_back(unit);
    }
    m_dialog.SetVersionText(text);
  } else if (result == -1) {
    Show(msg::kVersionConnectFailed);
  } else if (result == -3) {
    Show(msg::kVersionNoData);
  } else if (result == -4) {
    Show(msg::kVersionUnsupported);
  } else if (result == kReplyTimedOut) {
    Show(msg::kReplyTimedOut);
  }
}

// ---- Configuration document transfer ----

void Workflows::OnUploadExtensionConfig() {
  std::string address;
  if (!AddressSteps(true, false, address)) return;
  const std::u16string path = ProgramFolderRulePath(m_workingFolder, m_programFolder, kConfigName);
  FileBytes document;
  switch (ReadFile(path, document)) {
    case ReadResult::kCannotOpen:
      Show(msg::kNoConfigToUpload);
      return;
    case ReadResult::kTooLarge:
      Show(msg::kExtensionConfigFailed);
      return;
    case ReadResult::kOk:
      break;
  }
  const int result = UploadConfiguration(SendingContext(address), document->data(),
                                         static_cast<int>(document->size()));
  if (ShowIfCancelled(result)) return;
  if (result == 0) Show(msg::kExtensionConfigOk);
  else if (result == -1) Show(msg::kConnectFailed);
  else if (result == kTransferTooSlow) Show(msg::kTransferTooSlow);
  else Show(msg::kExtensionConfigFailed);
}

void Workflows::OnDownloadHostConfig() {
  std::string address;
  if (!AddressSteps(true, true, address)) return;
  GetFile(Context(address), kUserDevConfig, ReadBackPath(), m_dialog);
}

void Workflows::UploadHostConfig(const std::u16string& remote, bool closingMessage) {
  std::string address;
  if (!AddressSteps(false, true, address)) return;
  const std::u16string uploadPath = RootRulePath(m_workingFolder, kConfigName);
  const std::u16string readBackPath = ReadBackPath();
  const int putResult = SendFile(address, uploadPath, remote);
  // A cancelled upload has said what the host holds; the read-back would be cancelled too.
  if (putResult == kPutFileCancelled) return;
  m_pause(kReadBackPause);
  // The read-back runs whatever the upload returned: it shows the technician
  // what the host holds now.
  GetFile(Context(address), remote, readBackPath, m_dialog);
  m_pause(kReadBackPause);
  if (closingMessage && putResult == 0) Show(msg::kHostConfigOk);
}

void Workflows::OnUploadHostConfigUserDev() { UploadHostConfig(kUserDevConfig, true); }

void Workflows::OnUploadHostConfigFlashDev() { UploadHostConfig(kFlashDevConfig, false); }

// ---- Firmware upgrades ----

void Workflows::OnUpgradeImage() {
  std::string address;
  if (!AddressSteps(true, false, address)) return;
  const std::u16string path = ProgramFolderRulePath(m_workingFolder, m_programFolder, kImageName);
  FileBytes image;
  switch (ReadFile(path, image)) {
    case ReadResult::kCannotOpen:
      Show(msg::kNoImage);
      return;
    case ReadResult::kTooLarge:
      Show(msg::kUpgradeFailed);
      return;
    case ReadResult::kOk:
      break;
  }
  BufferViewSource source(image->data(), image->size(), ToUtf8(path));
  const int result = UpgradeImage(SendingContext(address), source);
  if (ShowIfCancelled(result)) return;
  if (result == 0) Show(msg::kImageStarted);
  else if (result == -1) Show(msg::kConnectFailed);
  else if (result == kTransferTooSlow) Show(msg::kTransferTooSlow);
  else Show(msg::kUpgradeFailed);
}

void Workflows::OnUpgradeHostPackage() {
  const std::u16string path = CurrentDirectoryRulePath(m_workingFolder, kPackageName);
  std::string address;
  if (!AddressSteps(true, true, address)) return;
  if (SendFile(address, path, kUserDevPackage) == 0) Show(msg::kHostPackageOk);
}

void Workflows::OnUpgradeExtensionPackage() {
  // The file is looked at first, so a missing package is reported even
  // before the IP box is.
  const std::u16string path = CurrentDirectoryRulePath(m_workingFolder, kPackageName);
  FileBytes package;
  if (m_snapshots) {
    const ReadResult read = m_snapshots->Read(path, package);
    if (read == ReadResult::kCannotOpen) PrintOpenError(path);
    if (read != ReadResult::kOk || package->empty()) {
      Show(msg::kNoPackage);
      return;
    }
  } else {
    std::FILE* file = common::OpenFile(ToFsPath(path), "rb");
    if (file == nullptr) {
      PrintOpenError(path);
      Show(msg::kNoPackage);
      return;
    }
    unsigned char* buffer = nullptr;
    const uint32_t length = ReadWholeFile(file, &buffer);  // closes the file
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(buffer, &std::free);
    if (length == 0) {
      Show(msg::kNoPackage);
      return;
    }
    package = std::make_shared<const std::vector<unsigned char>>(owned.get(), owned.get() + length);
  }
  std::string address;
  if (!AddressSteps(true, false, address)) return;
  const int result = UpgradePackage(SendingContext(address), package->data(),
                                    static_cast<uint32_t>(package->size()));
  if (ShowIfCancelled(result)) return;
  if (result == 0) Show(msg::kPackageStarted);
  else if (result == -1) Show(msg::kConnectFailed);
  else if (result == kReplyTimedOut) Show(msg::kReplyTimedOut);
  else if (result == kTransferTooSlow) Show(msg::kTransferTooSlow);
  else Show(msg::kUpgradeFailed);
}

// ---- Host files and host restart ----

void Workflows::ReplaceLogo(const std::u16string& remote) {
  std::string address;
  if (!AddressSteps(false, true, address)) return;
  const std::u16string picked = m_dialog.PickPngFile();
  if (picked.empty()) {
    Show(msg::kPngNotPicked);
    return;
  }
  SendFile(address, picked, remote);
}

void Workflows::OnReplaceLogo110x48() { ReplaceLogo(kLogo48Remote); }

void Workflows::OnReplaceLogo110x90() { ReplaceLogo(kLogo90Remote); }

void Workflows::OnSetHandsetType(HandsetType type) {
  std::string address;
  if (!AddressSteps(false, true, address)) return;
  const std::string_view content =
      type == HandsetType::kWithHandset ? "type:handleset" : "type:microphone";
  // Written through the tree's one atomic write, so an earlier good
  // DevType.ini is never left half-written: a file that cannot be put in
  // place (no room, a folder in the way) was not created; a write that
  // stopped short is the console's diagnostic line.
  common::AtomicFile file(ToFsPath(kDevTypeName));
  if (!file.Open()) {
    Show(msg::kDevTypeCreateFailed);
    return;
  }
  if (!file.Write(content)) {
    std::printf("\nwrite file error\n");
    std::fflush(stdout);
    return;
  }
  if (!file.Commit()) {
    Show(msg::kDevTypeCreateFailed);
    return;
  }
  SendFile(address, kDevTypeName, kDevTypeRemote);
}

void Workflows::OnRestartHost() {
  std::string address;
  if (!AddressSteps(true, true, address)) return;
  RestartHost(Context(address), m_dialog);
}

void Workflows::OnChooseWorkingFolder() {
  m_workingFolder.clear();
  const std::u16string folder = m_dialog.PickFolder(std::u16string(msg::kFolderBrowserTitle));
  if (folder.empty()) {
    Show(msg::kFolderInvalid);
    return;
  }
  m_workingFolder = folder;
  Show(std::u16string(msg::kFolderChosenPrefix) + folder);
}

}  // namespace moravel
