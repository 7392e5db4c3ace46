#include "tabrix/engine/document.h"

#include <arpa/inet.h>

#include <cstdio>
#include <limits>
#include <vector>

namespace tabrix {
namespace {

// First occurrence of `needle` in the zero-terminated `haystack`.
const char16_t* FindText(const char16_t* haystack, std::u16string_view needle) {
  if (needle.empty()) return haystack;
  for (const char16_t* p = haystack; *p != 0; ++p) {
    size_t i = 0;
    while (i < needle.size() && p[i] == needle[i]) ++i;
    if (i == needle.size()) return p;
  }
  return nullptr;
}

const char16_t* FindChar(const char16_t* text, char16_t c) {
  for (const char16_t* p = text; *p != 0; ++p) {
    if (*p == c) return p;
  }
  return nullptr;
}

bool IsWideSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

bool LoadDocumentText(const std::string& path, std::u16string* text, size_t* byteLength) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return false;

  std::u16string result(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < result.size(); ++i) {
    char16_t c = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
    result[i] = c;
  }
  *text = std::move(result);
  *byteLength = bytes.size();
  return true;
}

const char16_t* FindElement(const char16_t* start, std::u16string_view name,
                            std::u16string* content) {
  const std::u16string open = u"<" + std::u16string(name) + u">";
  const std::u16string close = u"</" + std::u16string(name) + u">";
  const char16_t* openAt = FindText(start, open);
  if (openAt == nullptr) return nullptr;
  const char16_t* closeAt = FindText(openAt, close);
  if (closeAt == nullptr) return nullptr;
  const char16_t* contentAt = openAt + open.size();
  // A closing tag found inside the opening one ("<X>" never contains "</X>")
  // cannot happen, so the content length is never negative.
  content->assign(contentAt, closeAt >= contentAt ? closeAt - contentAt : 0);
  return closeAt + close.size();
}

bool NextChildElement(const char16_t* start, std::u16string* name, std::u16string* content,
                      size_t* advance) {
  const char16_t* lt = FindChar(start, u'<');
  if (lt == nullptr) return false;
  const char16_t* gt = FindChar(lt + 1, u'>');
  if (gt == nullptr) return false;
  const size_t nameLength = gt - (lt + 1);
  if (nameLength > kChildNameLimit) return false;
  std::u16string tag(lt + 1, nameLength);
  const std::u16string close = u"</" + tag + u">";
  const char16_t* closeAt = FindText(gt + 1, close);
  if (closeAt == nullptr) return false;
  *name = std::move(tag);
  content->assign(gt + 1, closeAt - (gt + 1));
  *advance = (closeAt - start) + close.size();
  return true;
}

bool FindChildValue(const char16_t* container, std::u16string_view name, size_t limit,
                    std::u16string* value) {
  std::u16string content;
  if (FindElement(container, name, &content) == nullptr) return false;
  *value = CutText(content, limit);
  return true;
}

int32_t ParseInteger(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && IsWideSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  int64_t value = 0;
  bool saturated = false;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    if (!saturated) {
      value = value * 10 + (text[i] - u'0');
      if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) saturated = true;
    }
  }
  if (negative) {
    value = -value;
    if (saturated || value < std::numeric_limits<int32_t>::min()) {
      return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
  }
  if (saturated || value > std::numeric_limits<int32_t>::max()) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(value);
}

uint32_t ParseAddress(std::u16string_view text) {
  std::string narrow;
  for (size_t i = 0; i < text.size() && i < kAddressLimit; ++i) {
    narrow.push_back(static_cast<char>(text[i] & 0xFF));
  }
  // inet_addr reads up to the first zero byte, as the 8-bit text would end there.
  return ntohl(inet_addr(narrow.c_str()));
}

std::u16string CutText(std::u16string_view text, size_t limit) {
  return std::u16string(text.substr(0, limit));
}

std::u16string AsciiText(std::string_view text) {
  return std::u16string(text.begin(), text.end());
}

}  // namespace tabrix
