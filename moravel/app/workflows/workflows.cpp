/*
 * Turns each button press of the dialog into input checks, opening of a local file, device
 * exchanges and messages. Every handler hands its steps to Run, which resets m_outcome, lets Show
 * fill it and then judges the result from the kinds of message shown. Exchanges take their
 * progress relay, cancel token and limits from Context, or from RecordingContext when the
 * transfer's record is read afterwards. That record and the outcome are plain members without a
 * lock, so one object can run only one handler at a time.
 */
#include "moravel/app/workflows/workflows.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "common/platform/atomic_file.h"
#include "common/platform/file_open.h"
#include "moravel/app/workflows/input_checks.h"
#include "moravel/app/workflows/link_messages.h"
#include "moravel/app/workflows/local_paths.h"
#include "moravel/app/workflows/messages.h"
#include "moravel/link/utf8_text.h"
#include "moravel/link/command_messages.h"
#include "moravel/link/diagnostic_sink.h"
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
// Differs from kConfigName because both can resolve to the same folder: under one name, the
// read-back would overwrite the very document that was uploaded.
constexpr char16_t kReadBackName[] = u"test_from_dev.xml";
constexpr char16_t kImageName[] = u"Image.dd";
constexpr char16_t kPackageName[] = u"update.rar";
constexpr char16_t kDevTypeName[] = u"DevType.ini";

constexpr auto kReadBackPause = std::chrono::milliseconds(500);

// Goes through UTF-8 because that is the form PathFromUtf8 takes.
std::filesystem::path ToFsPath(const std::u16string& path) {
  return common::PathFromUtf8(ToUtf8(path));
}

// Flushed at once, so the line appears even when standard output is a pipe or a file and therefore
// fully buffered.
void PrintOpenError(const std::u16string& path) {
  std::printf("open file %s error\r\n", ToUtf8(path).c_str());
  std::fflush(stdout);
}

}  // namespace

// The dialog is kept by reference here and again inside m_progress. The default pause sleeps on
// the calling thread, so a handler that pauses holds up its caller for that time.
Workflows::Workflows(DialogInterface& dialog)
    : m_dialog(dialog),
      m_progress(dialog),
      m_programFolder(ExecutableFolder()),
      m_pause([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }) {}

void Workflows::ProgressRelay::ReportProgress(const TransferProgress& progress) {
  const int64_t figure = msg::ProgressFigure(progress);
  // m_shown is false after Restart, so the first report of an exchange passes even if it equals
  // the last figure of the previous one. The direction is compared too, because a download may
  // begin at the figure where an upload ended.
  if (m_shown && progress.direction == m_direction && figure == m_figure) return;
  m_shown = true;
  m_direction = progress.direction;
  m_figure = figure;
  m_dialog.ReportProgress(progress);
}

template <class Steps>
WorkflowOutcome Workflows::Run(Steps steps) {
  // Cleared before the steps, not after, so messages and a version of an earlier press cannot
  // count towards this one.
  m_outcome = WorkflowOutcome{};
  steps();
  WorkflowOutcome outcome = std::move(m_outcome);
  // Done when the version was read, or when at least one step reported
  // success and nothing reported anything else: a run that showed nothing
  // (a speaker reply of 0, a reset not confirmed) did nothing.
  bool successes = false, others = false;
  // Anything but kSuccess counts as "others", including kNoConnection, kNoReply and kCancelState.
  // One such message is enough to deny kOk, however many successes stand beside it: success,
  // failure, success ends as kFailed.
  for (const ShownMessage& message : outcome.messages) {
    (message.kind == MessageKind::kSuccess ? successes : others) = true;
  }
  // Reading the version shows no message when it succeeds, so the stored version itself marks that
  // run as done, even if its text is empty.
  if (outcome.version || (successes && !others)) {
    outcome.kind = OutcomeKind::kOk;
  } else if (m_cancel != nullptr && m_cancel->IsCancelled()) {
    // The token is looked at only after the run has missed kOk. A cancel raised just after the
    // work succeeded therefore does not turn a finished run into a cancelled one.
    outcome.kind = OutcomeKind::kCancelled;
  } else {
    outcome.kind = OutcomeKind::kFailed;
  }
  return outcome;
}

// Snapshots are opened without a limit, so the length is compared afterwards; a file of exactly
// maxLength bytes still passes. On that path a kTooLarge answer leaves the source open, with its
// length still readable.
OpenResult Workflows::OpenUpload(const std::u16string& path, DiskFileSource& source,
                                 uint64_t maxLength) {
  if (!m_snapshots) return OpenLocalFile(path, source, maxLength);
  const OpenResult opened = m_snapshots->Open(path, source);
  return opened == OpenResult::kOk && source.Length() > maxLength ? OpenResult::kTooLarge : opened;
}

// The separate read-back folder wins over the working folder when both are set. Uploads do not
// look at it, so it moves only the file being received.
std::u16string Workflows::ReadBackPath() const {
  if (m_readBackFolder.empty()) return RootRulePath(m_workingFolder, kReadBackName);
  return RootRulePath(m_readBackFolder, kReadBackName);
}

ExchangeContext Workflows::Context(const std::string& address) {
  // Without the restart, an exchange whose first figure equals the last one shown would not appear
  // in the dialog until the figure changed.
  m_progress.Restart();
  ExchangeContext context;
  context.address = address;
  // The context carries pointers to this object's relay and to the caller's cancel token, so it
  // must not be used after either is gone.
  context.progress = &m_progress;
  context.cancel = m_cancel;
  context.limits = m_limits;
  return context;
}

ExchangeContext Workflows::RecordingContext(const std::string& address) {
  // There is one record for all transfers. It describes the latest one only, so read it before the
  // next RecordingContext call wipes it.
  m_record = TransferRecord{};
  ExchangeContext context = Context(address);
  context.record = &m_record;
  return context;
}

bool Workflows::ShowIfCancelled(int result) {
  // A result of 0 wins over a raised token: the device has taken everything, so the normal success
  // message is still due. Without a token nothing can have been cancelled.
  if (result == 0 || m_cancel == nullptr || !m_cancel->IsCancelled()) return false;
  // Valid only if the operation ran with RecordingContext; after a plain Context the record would
  // still describe an earlier transfer.
  m_outcome.wholeFileBeforeCancel = m_record.whole;
  Show(m_record.whole ? msg::kCancelledWholeFile : msg::kCancelledPartFile,
       MessageKind::kCancelState);
  return true;
}

// Returns PutFile's code after showing its message, so callers add only what is special to them,
// such as a closing success message. They must not report the failure a second time.
int Workflows::SendFile(const std::string& address, const std::u16string& localPath,
                        std::u16string_view remote) {
  // The link judges the length itself (after connecting), as it always did.
  DiskFileSource source;
  // UINT64_MAX switches off the length test in OpenUpload, so kTooLarge cannot come from the
  // snapshot branch here.
  const OpenResult opened = OpenUpload(localPath, source, UINT64_MAX);
  int result;
  if (opened == OpenResult::kOk) {
    result = PutFile(RecordingContext(address), source, remote);
  } else if (opened == OpenResult::kNotCopied) {
    // No exchange takes place when the batch's copy could not be made. The code for a failed first
    // read stands in for it, so the user gets the message for an unreadable file.
    result = kPutFileFirstReadFailed;
  } else {
    // A file that cannot be opened is left to PutFile, which reports it as
    // it always does.
    result = PutFile(RecordingContext(address), localPath, remote);
  }
  if (const auto message = PutFileMessage(result, localPath)) Show(message->text, message->kind);
  // The figure stood at 100% while the success was shown; a broken-off
  // upload keeps its last one.
  if (result == kPutFileOk) m_dialog.ClearProgress();
  // Comes after the message of the code itself, and adds whether the host was left with the whole
  // file or a part. The return value is not needed, as nothing more is shown here.
  if (result == kPutFileCancelled) ShowIfCancelled(result);
  return result;
}

// Returns nothing: a failed download is known to the caller only through the message kept in
// m_outcome, which is also what makes Run deny kOk.
void Workflows::ReceiveFile(const std::string& address, std::u16string_view remote,
                            const std::u16string& localPath) {
  const GetFileResult result = GetFile(RecordingContext(address), remote, localPath);
  if (const auto message = GetFileMessage(result)) Show(message->text, message->kind);
  // Once the content began to move its figure goes, after the message.
  if (m_record.headerArrived) m_dialog.ClearProgress();
}

void Workflows::Show(std::u16string_view text, MessageKind kind) {
  ShownMessage message{std::u16string(text), kind};
  // The dialog gets the text before the message is moved into the outcome; the other way round it
  // would be handed an emptied string.
  m_dialog.ShowMessage(message.text, kind);
  m_outcome.messages.push_back(std::move(message));
}

// Fills address only when it returns true. With emptyTest false, an empty box goes on to the
// format test and is judged there, instead of getting the message for an empty box.
bool Workflows::AddressSteps(bool emptyTest, std::string& address) {
  if (emptyTest && m_dialog.ReadIpText().empty()) {
    Show(msg::kIpEmpty, MessageKind::kFailure);
    return false;
  }
  const std::u16string ip = m_dialog.ReadIpText();
  if (!CheckIpText(ip)) {
    Show(msg::IpMalformed(ip), MessageKind::kFailure);
    return false;
  }
  address = ToAddressText(ip);
  return true;
}

// ---- Extension commands ----

WorkflowOutcome Workflows::OnSetDeviceNumber() {
  return Run([this] {
    std::string address;
    if (!AddressSteps(true, address)) return;
    const std::u16string number = m_dialog.ReadDeviceNumberText();
    // Checked before any exchange, so a number with a wrong first digit never reaches the device.
    if (!DeviceNumberStartsWithOne(number)) {
      Show(msg::kFirstDigitNotOne, MessageKind::kFailure);
      return;
    }
    const int result = SetDeviceNumber(Context(address), number);
    // Here 1 is a refusal with its own message, while in OnSetSpeakerMode 1 is a success. The
    // codes belong to each operation, so these chains cannot be swapped or merged.
    if (result == 0) Show(msg::kSetOk, MessageKind::kSuccess);
    else if (result == 1) Show(msg::kRoomNumberWrong, MessageKind::kFailure);
    else if (result == -1) Show(msg::kConnectFailed, MessageKind::kNoConnection);
    else Show(msg::kSetFailed, MessageKind::kFailure);
  });
}

WorkflowOutcome Workflows::OnResetExtension() {
  return Run([this] {
    // The question comes before the address is read. A "no" returns without a message, which Run
    // does not count as done: the outcome is kFailed, or kCancelled if the token is raised.
    if (!m_dialog.AskYesNo(std::u16string(msg::kResetQuestion),
                           std::u16string(msg::kResetTitle))) {
      return;
    }
    std::string address;
    if (!AddressSteps(true, address)) return;
    const int result = SendControlCommand(Context(address), kCmdReset);
    if (result == 0) Show(msg::kResetOk, MessageKind::kSuccess);
    else if (result == -1) Show(msg::kConnectFailed, MessageKind::kNoConnection);
    else Show(msg::kResetFailed, MessageKind::kFailure);
  });
}

WorkflowOutcome Workflows::OnRestartExtension() {
  return Run([this] {
    std::string address;
    if (!AddressSteps(true, address)) return;
    const int result = SendControlCommand(Context(address), kCmdRestart);
    if (result == 0) Show(msg::kRestartOk, MessageKind::kSuccess);
    else if (result == -1) Show(msg::kConnectFailed, MessageKind::kNoConnection);
    else Show(msg::kRestartFailed, MessageKind::kFailure);
  });
}

WorkflowOutcome Workflows::OnSetSpeakerMode(int mode) {
  return Run([this, mode] {
    std::string address;
    if (!AddressSteps(true, address)) return;
    // Success starts at 1 here, not at 0 as for reset and restart. Codes that match no branch add
    // no message, and the run then ends as not ok.
    const int result = SetSpeakerMode(Context(address), mode);
    // A device reply of 0, or a code the table does not name, shows nothing.
    if (result >= 1) Show(msg::kSetOk, MessageKind::kSuccess);
    else if (result == kReplyTimedOut) Show(msg::kReplyTimedOut, MessageKind::kNoReply);
    else if (result == -1) Show(msg::kConnectFailed, MessageKind::kNoConnection);
    else if (result == -2) Show(msg::kSendError, MessageKind::kFailure);
    else if (result == -3) Show(msg::kReceiveError, MessageKind::kFailure);
  });
}

WorkflowOutcome Workflows::OnSetRingDuration() {
  return Run([this] {
    std::string address;
    if (!AddressSteps(true, address)) return;
    // The box is read into room for 31 characters; anything beyond is not seen.
    constexpr size_t kRingTextRoom = 31;
    const long seconds =
        ParseDecimalLong(m_dialog.ReadRingDurationText().substr(0, kRingTextRoom));
    // Both ends are allowed: 0 and 9 are sent, while -1 and 10 are refused before any exchange.
    // The test also makes the later cast from long to int lossless.
    if (seconds < 0 || seconds > 9) {
      Show(msg::kRingOutOfRange, MessageKind::kFailure);
      return;
    }
    const int result = SetRingDuration(Context(address), static_cast<int>(seconds));
    // The timeout code is tested before the range, so it gets its own message whatever its sign;
    // every other code from 0 up is a success.
    if (result == kReplyTimedOut) Show(msg::kReplyTimedOut, MessageKind::kNoReply);
    else if (result >= 0) Show(msg::kRingOk, MessageKind::kSuccess);
    else Show(msg::kRingFailed, MessageKind::kFailure);
  });
}

WorkflowOutcome Workflows::OnReadVersion() {
  return Run([this] {
    std::string address;
    if (!AddressSteps(true, address)) return;
    // Two zero bytes after the 64-byte reply, so the text always ends.
    unsigned char buffer[64 + 2] = {};
    const int result = ReadVersion(Context(address), buffer);
    if (result == 0) {
      std::u16string text;
      // The reply is read as 16-bit units, low byte first, up to the first zero unit. The bytes 31
      // 00 2E 00 32 00 00 00 give "1.2". A reply without a zero unit yields 32 units and stops at
      // the two spare bytes.
      for (size_t i = 0; i + 1 < sizeof buffer; i += 2) {
        const char16_t unit = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
        if (unit == 0) break;
        text.push_back(unit);
      }
      // Must come before the next line, which moves the text away into the outcome.
      m_dialog.SetVersionText(text);
      m_outcome.version = std::move(text);
    } else if (result == -1) {
      Show(msg::kVersionConnectFailed, MessageKind::kNoConnection);
    } else if (result == -3) {
      Show(msg::kVersionNoData, MessageKind::kFailure);
    } else if (result == -4) {
      Show(msg::kVersionUnsupported, MessageKind::kFailure);
    } else if (result == kReplyTimedOut) {
      Show(msg::kReplyTimedOut, MessageKind::kNoReply);
    }
  });
}

// ---- Configuration document transfer ----

WorkflowOutcome Workflows::OnUploadExtensionConfig() {
  return Run([this] {
    std::string address;
    if (!AddressSteps(true, address)) return;
    const std::u16string path =
        ProgramFolderRulePath(m_workingFolder, m_programFolder, kConfigName);
    DiskFileSource document;
    // The document is opened before the device is contacted, so a missing file is reported without
    // any exchange. Files that exist but are too long or could not be copied share the general
    // failure message.
    switch (OpenUpload(path, document)) {
      case OpenResult::kCannotOpen:
        Show(msg::kNoConfigToUpload, MessageKind::kFailure);
        return;
      case OpenResult::kTooLarge:
      case OpenResult::kNotCopied:
        Show(msg::kExtensionConfigFailed, MessageKind::kFailure);
        return;
      case OpenResult::kOk:
        break;
    }
    const int result = UploadConfiguration(RecordingContext(address), document);
    // Asked before the code is translated; otherwise a cancelled upload would be shown as a failed
    // one, without saying what the device was left with.
    if (ShowIfCancelled(result)) return;
    if (result == 0) Show(msg::kExtensionConfigOk, MessageKind::kSuccess);
    else if (result == -1) Show(msg::kConnectFailed, MessageKind::kNoConnection);
    else if (result == kTransferTooSlow) Show(msg::kTransferTooSlow, MessageKind::kFailure);
    else Show(msg::kExtensionConfigFailed, MessageKind::kFailure);
  });
}

WorkflowOutcome Workflows::OnDownloadHostConfig() {
  return Run([this] {
    std::string address;
    if (!AddressSteps(true, address)) return;
    ReceiveFile(address, kUserDevConfig, ReadBackPath());
  });
}

void Workflows::UploadHostConfig(const std::u16string& remote, bool closingMessage) {
  std::string address;
  if (!AddressSteps(false, address)) return;
  // Both paths are settled before the transfer. The upload comes from the working folder's rule,
  // while the read-back may go to a batch's separate folder.
  const std::u16string uploadPath = RootRulePath(m_workingFolder, kConfigName);
  const std::u16string readBackPath = ReadBackPath();
  const int putResult = SendFile(address, uploadPath, remote);
  // A cancelled upload has said what the host holds; the read-back would be cancelled too.
  if (putResult == kPutFileCancelled) return;
  m_pause(kReadBackPause);
  // The read-back runs whatever the upload returned: it shows the technician
  // what the host holds now.
  ReceiveFile(address, remote, readBackPath);
  m_pause(kReadBackPause);
  // Depends on the upload alone. If the read-back showed a failure, this success still appears,
  // but Run ends the whole as kFailed because of the earlier message.
  if (closingMessage && putResult == 0) Show(msg::kHostConfigOk, MessageKind::kSuccess);
}

WorkflowOutcome Workflows::OnUploadHostConfigUserDev() {
  return Run([this] { UploadHostConfig(kUserDevConfig, true); });
}

WorkflowOutcome Workflows::OnUploadHostConfigFlashDev() {
  // No closing message for this target, so its outcome rests on the messages of the upload and the
  // read-back alone.
  return Run([this] { UploadHostConfig(kFlashDevConfig, false); });
}

// ---- Firmware upgrades ----

WorkflowOutcome Workflows::OnUpgradeImage() {
  return Run([this] {
    std::string address;
    if (!AddressSteps(true, address)) return;
    const std::u16string path =
        ProgramFolderRulePath(m_workingFolder, m_programFolder, kImageName);
    DiskFileSource source;
    // Settled before UpgradeImage runs, so a missing, oversized or uncopied image never starts an
    // exchange. The length limit is OpenUpload's default, not the larger one used for the
    // extension package.
    switch (OpenUpload(path, source)) {
      case OpenResult::kCannotOpen:
        Show(msg::kNoImage, MessageKind::kFailure);
        return;
      case OpenResult::kTooLarge:
      case OpenResult::kNotCopied:
        Show(msg::kUpgradeFailed, MessageKind::kFailure);
        return;
      case OpenResult::kOk:
        break;
    }
    const int result = UpgradeImage(RecordingContext(address), source);
    if (ShowIfCancelled(result)) return;
    if (result == 0) Show(msg::kImageStarted, MessageKind::kSuccess);
    else if (result == -1) Show(msg::kConnectFailed, MessageKind::kNoConnection);
    else if (result == kTransferTooSlow) Show(msg::kTransferTooSlow, MessageKind::kFailure);
    else Show(msg::kUpgradeFailed, MessageKind::kFailure);
  });
}

WorkflowOutcome Workflows::OnUpgradeHostPackage() {
  return Run([this] {
    const std::u16string path = CurrentDirectoryRulePath(m_workingFolder, kPackageName);
    std::string address;
    if (!AddressSteps(true, address)) return;
    // A success shows two messages, the one from SendFile and the closing one here. Any other code
    // has been dealt with inside SendFile.
    if (SendFile(address, path, kUserDevPackage) == 0) {
      Show(msg::kHostPackageOk, MessageKind::kSuccess);
    }
  });
}

WorkflowOutcome Workflows::OnUpgradeExtensionPackage() {
  return Run([this] {
    // The file is looked at first, so a missing package is reported even
    // before the IP box is.
    const std::u16string path = CurrentDirectoryRulePath(m_workingFolder, kPackageName);
    DiskFileSource package;
    // The length travels as an unsigned 32-bit word; a batch's copy keeps
    // to the signed limit of every other file.
    const OpenResult opened = OpenUpload(path, package, UINT32_MAX - 1);
    if (opened == OpenResult::kCannotOpen) PrintOpenError(path);
    if (opened == OpenResult::kTooLarge) {
      WriteDiagnosticF(DefaultDiagnosticSink(), "%s is too large for a package (%llu bytes)\r\n",
                       package.Name().c_str(), static_cast<unsigned long long>(package.Length()));
    }
    // All unusable packages end in the same message: missing, too long, not copied or empty. The
    // length is asked only once the open has succeeded.
    if (opened != OpenResult::kOk || package.Length() == 0) {
      Show(msg::kNoPackage, MessageKind::kFailure);
      return;
    }
    std::string address;
    if (!AddressSteps(true, address)) return;
    const int result = UpgradePackage(RecordingContext(address), package);
    if (ShowIfCancelled(result)) return;
    if (result == 0) Show(msg::kPackageStarted, MessageKind::kSuccess);
    else if (result == -1) Show(msg::kConnectFailed, MessageKind::kNoConnection);
    else if (result == kReplyTimedOut) Show(msg::kReplyTimedOut, MessageKind::kNoReply);
    else if (result == kTransferTooSlow) Show(msg::kTransferTooSlow, MessageKind::kFailure);
    else Show(msg::kUpgradeFailed, MessageKind::kFailure);
  });
}

// ---- Host files and host restart ----

void Workflows::ReplaceLogo(const std::u16string& remote) {
  std::string address;
  // The address is checked first, so the user is not asked to pick a picture that could not be
  // sent anywhere.
  if (!AddressSteps(false, address)) return;
  const std::u16string picked = m_dialog.PickPngFile();
  if (picked.empty()) {
    Show(msg::kPngNotPicked, MessageKind::kFailure);
    return;
  }
  SendFile(address, picked, remote);
}

WorkflowOutcome Workflows::OnReplaceLogo110x48() {
  return Run([this] { ReplaceLogo(kLogo48Remote); });
}

WorkflowOutcome Workflows::OnReplaceLogo110x90() {
  return Run([this] { ReplaceLogo(kLogo90Remote); });
}

WorkflowOutcome Workflows::OnSetHandsetType(HandsetType type) {
  return Run([this, type] {
    std::string address;
    if (!AddressSteps(false, address)) return;
    // This text is the complete file, without a line end.
    const std::string_view content =
        type == HandsetType::kWithHandset ? "type:handleset" : "type:microphone";
    // Written through the tree's one atomic write, so an earlier good
    // DevType.ini is never left half-written: a file that cannot be put in
    // place (no room, a folder in the way) was not created; a write that
    // stopped short is the console's diagnostic line.
    common::AtomicFile file(ToFsPath(kDevTypeName));
    if (!file.Open()) {
      Show(msg::kDevTypeCreateFailed, MessageKind::kFailure);
      return;
    }
    // Shows no message in the dialog. With no success recorded either, Run still reports the press
    // as not done, and nothing is sent.
    if (!file.Write(content)) {
      std::printf("\nwrite file error\n");
      std::fflush(stdout);
      return;
    }
    if (!file.Commit()) {
      Show(msg::kDevTypeCreateFailed, MessageKind::kFailure);
      return;
    }
    // Only after Commit has put the file in place, because SendFile opens it by name.
    SendFile(address, kDevTypeName, kDevTypeRemote);
  });
}

WorkflowOutcome Workflows::OnRestartHost() {
  return Run([this] {
    std::string address;
    if (!AddressSteps(true, address)) return;
    // The message is optional; if the code has none, nothing is shown and the run does not end as
    // kOk.
    if (const auto message = RestartHostMessage(RestartHost(Context(address)))) {
      Show(message->text, message->kind);
    }
  });
}

WorkflowOutcome Workflows::OnChooseWorkingFolder() {
  return Run([this] {
    // Cleared before asking, so a cancelled choice really leaves no folder and the earlier one
    // does not quietly stay in force.
    m_workingFolder.clear();
    const std::u16string folder =
        m_dialog.PickFolder(std::u16string(msg::kFolderBrowserTitle));
    if (folder.empty()) {
      Show(msg::kFolderInvalid, MessageKind::kFailure);
      return;
    }
    m_workingFolder = folder;
    Show(std::u16string(msg::kFolderChosenPrefix) + folder, MessageKind::kSuccess);
  });
}

}  // namespace moravel
