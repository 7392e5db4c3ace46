// Windows side of the text encodings: UTF-8 to UTF-16 to code page 936
// (Windows' GBK) through the system's own converters.
#include "common/platform/text_encoding.h"

#include <windows.h>

namespace common {

bool Utf8ToGbk(std::string_view utf8, std::string* gbk) {
  if (utf8.empty()) {
    gbk->clear();
    return true;
  }
  const int inLength = static_cast<int>(utf8.size());
  // MB_ERR_INVALID_CHARS: invalid UTF-8 fails instead of becoming U+FFFD.
  const int wideLength =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), inLength, nullptr, 0);
  if (wideLength <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), inLength, wide.data(), wideLength);
  // WC_NO_BEST_FIT_CHARS and the used-default flag: a character GBK lacks
  // fails the conversion, as iconv does, rather than turning into '?'.
  BOOL usedDefault = FALSE;
  const int outLength = ::WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength,
                                              nullptr, 0, nullptr, &usedDefault);
  if (outLength <= 0 || usedDefault) return false;
  std::string out(static_cast<std::size_t>(outLength), '\0');
  ::WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, out.data(), outLength,
                        nullptr, &usedDefault);
  if (usedDefault) return false;
  *gbk = std::move(out);
  return true;
}

}  // namespace common
