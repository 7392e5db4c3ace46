/*
 * Turns an error code and up to two numbers into the text of an error box and hands it to the
 * prompter. For a failed row check, the result is first mapped to its message and the row becomes
 * 1-based. The text is then joined from fixed pieces placed around the numbers, so no printf
 * format is parsed.
 */
#include "tabrix/generate/show_error.h"

#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

// Each format as the text before, between and after its numbers; `numbers`
// says how many of them it shows.
struct Format {
  const char16_t* head;
  const char16_t* middle;
  const char16_t* tail;
  int numbers;
};

Format FormatOf(ErrorMessage message) {
  switch (message) {
    case ErrorMessage::kDeviceNumberLength: return {u"出错行", u"", u":编号长度不为10", 1};
    case ErrorMessage::kDeviceNumberNotDigits: return {u"出错行", u"", u":编号存在不为数字的字符", 1};
    case ErrorMessage::kDeviceNumberFirstDigit: return {u"出错行", u"", u":编号第一位出错", 1};
    case ErrorMessage::kAddressMalformed: return {u"出错行", u"", u":IP地址结构出错", 1};
    // The second number ends this text, so the wording sits in `middle` and `tail` stays empty.
    case ErrorMessage::kNameTooLong: return {u"出错行", u":设备名称长度超出范围", u"", 2};
    case ErrorMessage::kDeviceNumberConflict: return {u"出错行", u":与第", u"行编号冲突", 2};
    case ErrorMessage::kAddressConflict: return {u"出错行", u":与第", u"行IP冲突", 2};
    case ErrorMessage::kRowOutsideTable: return {u"出错行", u"", u":出忽意料的错误", 1};
    case ErrorMessage::kNameCharacters: return {u"出错行", u"", u":名称含有不允许的字符", 1};
    case ErrorMessage::kOpenDocumentFailed: return {u"打开配置表test.xml文件失败！", u"", u"", 0};
    case ErrorMessage::kGenerateFailed:
      return {u"生成失败！请检查IP，MASK，Gateway配置是否合理！", u"", u"", 0};
    case ErrorMessage::kExcelServerInit: return {u"初始化EXCELSERVER 错误！", u"", u"", 0};
  }
  // Reached only by a value outside the enumeration, which then shows as an empty text.
  return {u"", u"", u"", 0};
}

}  // namespace

std::u16string FormatErrorText(ErrorMessage message, int row, int second) {
  const Format format = FormatOf(message);
  // Replaces whatever the caller passed: ShowRowError hands over earlierRow, which is 0 for this
  // fault, while the text must show the limit.
  if (message == ErrorMessage::kNameTooLong) second = static_cast<int>(kMaxDeviceNameLength);
  std::u16string text = format.head;
  if (format.numbers >= 1) text += DecimalText(row);
  text += format.middle;
  if (format.numbers >= 2) text += DecimalText(second);
  text += format.tail;
  // The cut counts UTF-16 units, as the limit does.
  if (text.size() > kMaxErrorTextLength) text.resize(kMaxErrorTextLength);
  return text;
}

void ShowError(MessagePrompter& prompter, ErrorMessage message, int row, int second) {
  prompter.ShowMessage(FormatErrorText(message, row, second), kErrorTitle, MessageIcon::kStop,
                       /*hasOwner=*/false);
}

ErrorMessage ErrorMessageOf(RowCheckResult result) {
  switch (result) {
    case RowCheckResult::kDeviceNumberLength: return ErrorMessage::kDeviceNumberLength;
    case RowCheckResult::kDeviceNumberNotDigits: return ErrorMessage::kDeviceNumberNotDigits;
    case RowCheckResult::kDeviceNumberFirstDigit: return ErrorMessage::kDeviceNumberFirstDigit;
    case RowCheckResult::kAddressMalformed: return ErrorMessage::kAddressMalformed;
    case RowCheckResult::kNameTooLong: return ErrorMessage::kNameTooLong;
    case RowCheckResult::kDeviceNumberConflict: return ErrorMessage::kDeviceNumberConflict;
    case RowCheckResult::kAddressConflict: return ErrorMessage::kAddressConflict;
    case RowCheckResult::kNameCharacters: return ErrorMessage::kNameCharacters;
    case RowCheckResult::kPass:
    case RowCheckResult::kRowOutsideTable: return ErrorMessage::kRowOutsideTable;
  }
  return ErrorMessage::kRowOutsideTable;
}

void ShowRowError(MessagePrompter& prompter, int row, const RowCheck& check) {
  // Only the row is shifted, since earlierRow is 1-based already: row 4 clashing with earlierRow 2
  // reads "出错行5:与第2行编号冲突".
  ShowError(prompter, ErrorMessageOf(check.result), row + 1, check.earlierRow);
}

}  // namespace tabrix
