#include "common/platform/text_encoding.h"

#include <iconv.h>

namespace common {

bool Utf8ToGbk(std::string_view utf8, std::string* gbk) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in(utf8);
  // A GBK character never takes more bytes than its UTF-8 form, ASCII one.
  std::string out(in.size() + 4, '\0');
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  // Ends any shift state (GBK has none; kept for correctness of iconv use).
  if (rc != static_cast<size_t>(-1)) rc = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || inLeft != 0) return false;
  out.resize(out.size() - outLeft);
  *gbk = std::move(out);
  return true;
}

}  // namespace common
