// The table editor's error box: a fixed message, formatted with up to two
// numbers, shown through the message prompter without owner window, titled
// "错误提示！" with the stop icon and a single OK button.
#pragma once

#include <string>

#include "tabrix/generate/row_check.h"
#include "tabrix/table/message_prompter.h"

namespace tabrix {

enum class ErrorMessage {
  kDeviceNumberLength,      // "出错行%d:编号长度不为10"
  kDeviceNumberNotDigits,   // "出错行%d:编号存在不为数字的字符"
  kDeviceNumberFirstDigit,  // "出错行%d:编号第一位出错"
  kAddressMalformed,        // "出错行%d:IP地址结构出错"
  kNameTooLong,             // "出错行%d:设备名称长度超出范围%d", always with 16
  kDeviceNumberConflict,    // "出错行%d:与第%d行编号冲突"
  kAddressConflict,         // "出错行%d:与第%d行IP冲突"
  kRowOutsideTable,         // "出错行%d:出忽意料的错误"
  kNameCharacters,          // "出错行%d:名称含有不允许的字符"
  kOpenDocumentFailed,      // "打开配置表test.xml文件失败！"
  kGenerateFailed,          // "生成失败！请检查IP，MASK，Gateway配置是否合理！"
  kExcelServerInit,         // "初始化EXCELSERVER 错误！"
};

inline constexpr char16_t kErrorTitle[] = u"错误提示！";
// The box's text buffer holds 127 characters and the terminating zero.
inline constexpr std::size_t kMaxErrorTextLength = 127;

// The message's text with row and second filled in, cut to 127 characters.
std::u16string FormatErrorText(ErrorMessage message, int row, int second);

void ShowError(MessagePrompter& prompter, ErrorMessage message, int row = 0, int second = 0);

// The message of a failed row check; kPass has none and maps to
// kRowOutsideTable only to stay total.
ErrorMessage ErrorMessageOf(RowCheckResult result);

// ShowError for the first faulty row of a table (row 0-based).
void ShowRowError(MessagePrompter& prompter, int row, const RowCheck& check);

}  // namespace tabrix
