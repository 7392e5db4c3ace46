/*
 * Turns a UTF-16 cell text into the XML of an inline-string element. AppendInlineString drives the
 * steps in a fixed order: EncodeCellText writes the characters XML cannot hold as ASCII escapes,
 * that result decides about xml:space, and AppendXmlEscaped then handles the markup characters.
 */
#include "common/workbook/xlsx_cell_text.h"

#include "common/platform/utf8_text.h"

namespace workbook {
namespace {

// Spaces at either end, or a tab or line break anywhere, are lost by XML
// readers unless the text says to keep them.
bool NeedsPreserve(std::string_view text) {
  if (text.empty()) return false;
  if (text.front() == ' ' || text.back() == ' ') return true;
  return text.find_first_of("\t\n\r") != std::string_view::npos;
}

}  // namespace

std::string EncodeCellText(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t plain = 0;  // start of the run not yet converted
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    bool control = (c < 0x20 && c != u'\t' && c != u'\n') || c == 0xFFFE || c == 0xFFFF;
    // Only the underscore is escaped and the x stays in the next run, so a typed _x0041_ becomes
    // _x005F_x0041_ and reads back as typed.
    bool lookalike = c == u'_' && i + 1 < text.size() && text[i + 1] == u'x';
    if (!control && !lookalike) continue;
    // Runs are cut only around an escaped unit, so a surrogate pair reaches the conversion whole.
    common::AppendUtf8(out, text.substr(plain, i - plain));
    static const char kHex[] = "0123456789ABCDEF";
    out += "_x";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
    out += '_';
    plain = i + 1;
  }
  common::AppendUtf8(out, text.substr(plain));
  return out;
}

void AppendXmlEscaped(std::string& out, std::string_view text, bool attribute) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The quote needs an entity only inside an attribute value, which it could end.
    const char* entity = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' && attribute ? "&quot;" : nullptr;
    if (entity == nullptr) continue;
    out.append(text.substr(plain, i - plain));
    out += entity;
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

void AppendInlineString(std::string& out, const std::string& prefix, std::u16string_view text) {
  const std::string encoded = EncodeCellText(text);
  out += '<' + prefix + "is><" + prefix + 't';
  if (NeedsPreserve(encoded)) out += " xml:space=\"preserve\"";
  out += '>';
  AppendXmlEscaped(out, encoded, false);
  out += "</" + prefix + "t></" + prefix + "is>";
}

}  // namespace workbook
