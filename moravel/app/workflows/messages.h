// Every text that Moravel's workflows show, kept in one place so the Qt
// dialog, moravel-cli and the tests agree on them byte for byte. The texts are
// the product's own and must not be reworded: technicians and their scripts
// know them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "moravel/link/progress_sink.h"

namespace moravel::msg {

// Address steps and working folder.
inline constexpr std::u16string_view kIpEmpty = u"请输入终端IP地址!";
// A refused IP box: prefix + the box's text + hint. One message for every
// text that is not four plain decimal numbers (the empty box included).
inline constexpr std::u16string_view kIpMalformedPrefix = u"IP地址格式不正确：";
inline constexpr std::u16string_view kIpMalformedHint = u"（四段 0–255 的十进制数，不带前导零）";
std::u16string IpMalformed(std::u16string_view ipText);
inline constexpr std::u16string_view kFolderChosenPrefix = u"选择的目录为 ";  // + path
inline constexpr std::u16string_view kFolderInvalid = u"无效的目录，请重新选择";
inline constexpr std::u16string_view kFolderBrowserTitle = u"请选择需要的目录：";

// Extension commands.
inline constexpr std::u16string_view kFirstDigitNotOne = u"首位必须为1 !";
inline constexpr std::u16string_view kSetOk = u"设置成功!";
inline constexpr std::u16string_view kRoomNumberWrong = u"房号输入错误!";
inline constexpr std::u16string_view kConnectFailed = u"连接终端失败!";
inline constexpr std::u16string_view kSetFailed = u"设置失败!";
inline constexpr std::u16string_view kResetQuestion = u"确定要复位吗?";
inline constexpr std::u16string_view kResetTitle = u"系统复位";
inline constexpr std::u16string_view kResetOk = u"系统复位成功!";
inline constexpr std::u16string_view kResetFailed = u"系统复位失败!";
inline constexpr std::u16string_view kRestartOk = u"重启成功!";
inline constexpr std::u16string_view kRestartFailed = u"重启失败!";
inline constexpr std::u16string_view kSendError = u"发送错误!";
inline constexpr std::u16string_view kReceiveError = u"接收错误!";
inline constexpr std::u16string_view kRingOutOfRange = u"参数超过可用范围[0~9]";
inline constexpr std::u16string_view kRingOk = u"设置成功";
inline constexpr std::u16string_view kRingFailed = u"发送失败";
inline constexpr std::u16string_view kVersionConnectFailed = u"设备连接失败!";
inline constexpr std::u16string_view kVersionNoData = u"数据未能达到!";
inline constexpr std::u16string_view kVersionUnsupported = u"设备不支持!";

// Configuration document transfer.
inline constexpr std::u16string_view kNoConfigToUpload = u"没有可升级的网络配置表!";
inline constexpr std::u16string_view kExtensionConfigOk =
    u"更新成功，请稍候！\n设备会在1分钟内完成处理，自动重启!";
inline constexpr std::u16string_view kExtensionConfigFailed = u"网络配置表升级失败!";
inline constexpr std::u16string_view kHostConfigOk = u"更新成功，请手动重启设备!";

// Firmware upgrades.
inline constexpr std::u16string_view kNoImage = u"没有可升级的DD文件!";
inline constexpr std::u16string_view kImageStarted = u"软件升级已启动，请等待终端完成升级，自动重启!";
inline constexpr std::u16string_view kUpgradeFailed = u"软件升级失败!";
inline constexpr std::u16string_view kHostPackageOk =
    u"更新成功，请稍候！\n设备会在2~3分钟内完成升级，自动重启!";
inline constexpr std::u16string_view kNoPackage = u"升级文件不存在!";
inline constexpr std::u16string_view kPackageStarted = u"软件升级已启动，请等待终端完成升级!";

// A device that accepted the connection but did not answer within the reply
// wait, and a transfer that fell below the minimum rate (its own words, so a
// slow device is not taken for one that lacks the command).
inline constexpr std::u16string_view kReplyTimedOut = u"回复超时";
inline constexpr std::u16string_view kTransferTooSlow = u"传输过慢";
// A file transfer stopped by 取消 (or a batch's cancel): what the device
// was left with. Our own texts, beside the product's.
inline constexpr std::u16string_view kCancelledWholeFile = u"已取消：设备已收到完整文件";
inline constexpr std::u16string_view kCancelledPartFile = u"已取消：未发送完";

// Host files.
inline constexpr std::u16string_view kPngNotPicked = u"PNG图片格式错误,请重新选择!";
inline constexpr std::u16string_view kDevTypeCreateFailed = u"创建 DevType.ini 失败\n";

// The host file service's transfers (GetFile, PutFile) and restart
// (RestartHost); a transfer's failure to connect is kConnectFailed.
inline constexpr std::u16string_view kLinkDownloadOk = u"下载成功!";
inline constexpr std::u16string_view kLinkSendOk = u"发送成功!";
inline constexpr std::u16string_view kLinkCannotCreate = u"无法创建该文件!";
inline constexpr std::u16string_view kLinkSendFailed = u"发送失败!";
inline constexpr std::u16string_view kLinkReceiveFailed = u"接收失败!";
inline constexpr std::u16string_view kLinkReadFileError = u"read file error";
// A local file that cannot be opened for an upload: prefix + path + suffix.
std::u16string LinkOpenFailed(std::u16string_view localPath);
inline constexpr std::u16string_view kLinkRestartHostNoConnection = u"连接设备失败";
inline constexpr std::u16string_view kLinkRestartHostOk = u"重启成功";
inline constexpr std::u16string_view kLinkRestartHostFailed = u"发送失败";

// Control 1007's text for a transfer's progress: "Process:N%" while a file
// goes out (N the share sent, truncated), "File len:N" while one comes in
// (N the bytes received).
std::u16string ProgressText(const TransferProgress& progress);
// The number that text shows; a front end redraws only when it changes.
int64_t ProgressFigure(const TransferProgress& progress);

}  // namespace moravel::msg
