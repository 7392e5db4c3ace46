/*
 * Loads a configuration document into memory and reads elements, integers and addresses out of it
 * by plain text search. LoadDocumentText reads the bytes straight into UTF-16 units and folds case
 * in place, so names given to the searches must be upper case to match. FindElement and
 * NextChildElement share the zero-terminated scans FindText and FindChar and copy contents out;
 * FindChildValue adds a length cut on top. The number readers report no errors: unreadable text
 * becomes a fixed value.
 */
#include "tabrix/engine/document.h"

#include <sys/stat.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <limits>
#include <vector>

#include "common/platform/file_open.h"
#include "common/platform/inet_address.h"
#include "tabrix/engine/bulk_arena.h"

namespace tabrix {
namespace {

// First occurrence of `needle` in the zero-terminated `haystack`.
const char16_t* FindText(const char16_t* haystack, std::u16string_view needle) {
  if (needle.empty()) return haystack;
  for (const char16_t* p = haystack; *p != 0; ++p) {
    // The terminator ends this comparison too: it differs from any nonzero needle character, so
    // nothing past it is read.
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

namespace {

DocumentText::Units NewUnits(size_t count) {
  // Keeps 2 * count from wrapping round to a block far too small.
  if (count > SIZE_MAX / 2) throw std::bad_alloc();
  return DocumentText::Units(static_cast<char16_t*>(AllocateBulk(nullptr, 2 * count)),
                             DocumentUnitsRelease{2 * count});
}

}  // namespace

void DocumentUnitsRelease::operator()(char16_t* units) const noexcept {
  FreeBulk(nullptr, units, bytes);
}

bool IsNotAFile(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(common::PathFromUtf8(path), ec);
  // A missing path does not "exist" here and gives false, so LoadDocumentText goes on to the open
  // and reports the system's own reason.
  return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

bool LoadDocumentText(const std::string& path, DocumentText* text, size_t* byteLength,
                      std::string* reason) {
  auto fail = [&](const std::string& why) {
    if (reason != nullptr) *reason = path + ": " + why;
    return false;
  };
  if (IsNotAFile(path)) return fail("not a file");
  std::FILE* file = common::OpenFile(common::PathFromUtf8(path), "rb");
  if (file == nullptr) return fail(std::strerror(errno));
  struct stat info {};
  // The extra unit makes the room larger than the file, so one short read proves the end: 10 bytes
  // give 6 units, and fread returns 10 of 12.
  size_t capacity = fstat(fileno(file), &info) == 0 && info.st_size > 0
                        ? static_cast<size_t>(info.st_size) / 2 + 1
                        : 32768;
  DocumentText::Units units;
  size_t got = 0;  // bytes
  bool failed = false;
  try {
    units = NewUnits(capacity);
    for (;;) {
      char* bytes = reinterpret_cast<char*>(units.get());
      const size_t room = 2 * capacity - got;
      const size_t n = std::fread(bytes + got, 1, room, file);
      got += n;
      // A short count means end of file or a read error; ferror tells them apart after the loop.
      if (n < room) break;
      // The file grew since fstat.
      DocumentText::Units larger = NewUnits(2 * capacity);
      std::memcpy(larger.get(), units.get(), got);
      units = std::move(larger);
      capacity *= 2;
    }
  } catch (const std::bad_alloc&) {
    // Caught here rather than passed on, so that the file is still closed below.
    failed = true;
  }
  failed = failed || std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return fail("cannot be read whole");

  const size_t size = got / 2;
  char16_t* c = units.get();
  for (size_t i = 0; i < size; ++i) {
    char16_t unit = c[i];
    if constexpr (std::endian::native == std::endian::big) {
      unit = static_cast<char16_t>((unit >> 8) | (unit << 8));
    }
    // The cast wraps units below 'a' to large values, so one comparison tests both ends of the
    // range: 'c' gives 2 and is folded, 'A' gives 65504 and is kept.
    c[i] = static_cast<char16_t>(static_cast<uint16_t>(unit - u'a') < 26 ? unit - 0x20 : unit);
  }
  // The outputs are set only after every check has passed, so a failed load leaves the caller's
  // text and length as they were.
  text->m_units = std::move(units);
  text->m_size = size;
  *byteLength = got;
  return true;
}

// Copies the units into a string, whose data is zero-terminated as the pointer searches require; a
// view of DocumentText carries no such promise.
bool LoadDocumentText(const std::string& path, std::u16string* text, size_t* byteLength) {
  DocumentText loaded;
  if (!LoadDocumentText(path, &loaded, byteLength)) return false;
  text->assign(loaded.View());
  return true;
}

const char16_t* FindElement(const char16_t* start, std::u16string_view name,
                            std::u16string* content) {
  const std::u16string open = u"<" + std::u16string(name) + u">";
  const std::u16string close = u"</" + std::u16string(name) + u">";
  const char16_t* openAt = FindText(start, open);
  if (openAt == nullptr) return nullptr;
  // Nesting is not counted: in "<A><A>X</A></A>" the first closing tag ends the outer element,
  // whose content is then "<A>X".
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
  // A closing tag met first also ends the walk: "</X>" reads as the name "/X", whose closing tag
  // would be "</" followed by "/X>", and that is normally absent.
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
      // One past the maximum is still let through, because -2147483648 is valid while +2147483648
      // is clamped below. Once saturated, further digits are consumed but no longer multiplied, so
      // the 64-bit value cannot overflow.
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
  char narrow[kAddressLimit + 1];
  size_t n = 0;
  // Keeping only the low byte lets other characters pass as digits: U+0131 becomes '1'.
  for (; n < text.size() && n < kAddressLimit; ++n) narrow[n] = static_cast<char>(text[n] & 0xFF);
  narrow[n] = 0;
  // Plain "d.d.d.d" (no leading zeros, which inet_addr reads as octal) is
  // read here; every other form goes to the classic reader.
  uint32_t value = 0;
  size_t i = 0;
  int parts = 0;
  for (; parts < 4; ++parts) {
    if (parts > 0) {
      if (i >= n || narrow[i] != '.') break;
      ++i;
    }
    const size_t first = i;
    unsigned part = 0;
    while (i < n && i - first < 3 && narrow[i] >= '0' && narrow[i] <= '9') part = part * 10 + (narrow[i++] - '0');
    if (i == first || part > 255 || (narrow[first] == '0' && i - first > 1)) break;
    value = (value << 8) | part;
  }
  // Requiring i == n leaves texts with anything after the fourth part to the classic reader.
  if (parts == 4 && i == n) return value;
  // Read up to the first zero byte, as the 8-bit text would end there.
  return common::ParseInetAddress(narrow).value_or(0xFFFFFFFFu);
}

std::u16string CutText(std::u16string_view text, size_t limit) {
  return std::u16string(text.substr(0, limit));
}

// Widens byte by byte, so a multi-byte UTF-8 character would become several unrelated units.
std::u16string AsciiText(std::string_view text) {
  return std::u16string(text.begin(), text.end());
}

}  // namespace tabrix
