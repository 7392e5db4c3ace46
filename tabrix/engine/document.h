// The configuration document test.xml and its tag reader.
//
// The document is UTF-16LE text of tagged elements; it is not parsed as XML.
// Every look-up is a plain search for an exact opening tag "<NAME>" and then
// for the first closing tag "</NAME>" after it. Searches stop at the first
// zero character, like the C wide-string routines the format was made for,
// so a zero unit inside a file ends the searchable text.
//
// Positions are pointers into a zero-terminated text the caller owns; they
// stay valid as long as that text is neither changed nor freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tabrix {

// Size limits of the values the engine keeps; longer values are cut.
inline constexpr size_t kValueLimit = 31;       // child values, level and suffix names
inline constexpr size_t kAreaNameLimit = 127;   // AREANAME
inline constexpr size_t kSpecialLimit = 15;     // SPECNAME keys/names, SPECSUFFIX suffixes
inline constexpr size_t kAddressLimit = 15;     // dotted address texts
inline constexpr size_t kChildNameLimit = 28;   // tag names read by NextChildElement

// The loaded document: the file's UTF-16 units, folded, in one buffer that
// is read into directly (never zero-filled first: a document can be hundreds
// of megabytes).
// A large one takes a block of its own, offered huge pages (bulk_arena.h).
struct DocumentUnitsRelease {
  size_t bytes = 0;
  // Gives back units taken with AllocateBulk(nullptr, bytes).
  void operator()(char16_t* units) const noexcept;
};

class DocumentText {
 public:
  std::u16string_view View() const { return std::u16string_view(m_units.get(), m_size); }

  using Units = std::unique_ptr<char16_t[], DocumentUnitsRelease>;

 private:
  friend bool LoadDocumentText(const std::string& path, DocumentText* text, size_t* byteLength,
                               std::string* reason);
  Units m_units;
  size_t m_size = 0;
};

// Reads the whole file at `path` as UTF-16LE units (an odd last byte is
// dropped) and folds a-z to upper case. Returns false when the file cannot be
// opened or read, or memory runs out, and without opening it when it is not
// a regular file (a FIFO would block the run until someone writes to it);
// `reason`, when given, then receives "<path>: <why>". `byteLength` receives
// the file's length in bytes.
bool LoadDocumentText(const std::string& path, DocumentText* text, size_t* byteLength,
                      std::string* reason = nullptr);
// True when something other than a regular file (after following links)
// stands at `path`: a folder, a FIFO, a device.
bool IsNotAFile(const std::string& path);
bool LoadDocumentText(const std::string& path, std::u16string* text, size_t* byteLength);

// Finds the first element `name` at or after `start`. Returns the position
// just after its closing tag and copies its content into `content`; returns
// nullptr (leaving `content` untouched) when there is none.
const char16_t* FindElement(const char16_t* start, std::u16string_view name,
                            std::u16string* content);

// Reads the next child element of any name at or after `start`: its tag name
// (at most kChildNameLimit characters, else no child), its content, and the
// number of characters from `start` to just past its closing tag. Returns
// false when there is no further child.
bool NextChildElement(const char16_t* start, std::u16string* name, std::u16string* content,
                      size_t* advance);

// FindElement for a child of a container, with its value cut to `limit`.
bool FindChildValue(const char16_t* container, std::u16string_view name, size_t limit,
                    std::u16string* value);

// Base-10 conversion like wcstol with a 32-bit long: leading white space, an
// optional sign, digits up to the first non-digit; no digits gives 0; values
// beyond the 32-bit range saturate.
int32_t ParseInteger(std::u16string_view text);

// inet_addr of the low bytes of at most kAddressLimit characters, as a
// host-order address value; a refused text gives 255.255.255.255.
uint32_t ParseAddress(std::u16string_view text);

// The first `limit` characters of `text`.
std::u16string CutText(std::u16string_view text, size_t limit);

// Plain ASCII formatting into UTF-16 (the engine's names and dump are built
// from ASCII formats and wide texts).
std::u16string AsciiText(std::string_view text);

}  // namespace tabrix
