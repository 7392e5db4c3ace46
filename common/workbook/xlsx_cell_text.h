// Text cells as an .xlsx sheet carries them, for the writers: characters XML
// cannot hold escaped the way spreadsheets read them back, XML escaping, and
// the inline-string element with xml:space only where the text needs it.
#pragma once

#include <string>
#include <string_view>

namespace workbook {

// UTF-8 of text with characters XML cannot carry (and CR, which XML would
// fold) written as _xHHHH_, and a literal "_x" that would read as such an
// escape protected the same way.
std::string EncodeCellText(std::u16string_view text);

// Appends text with &, <, > (and in attributes ") escaped.
void AppendXmlEscaped(std::string& out, std::string_view text, bool attribute);

// Appends <is><t>text</t></is> (prefix: the sheet's namespace prefix, "" or
// "x:"), xml:space="preserve" when the text would otherwise lose spaces.
void AppendInlineString(std::string& out, const std::string& prefix, std::u16string_view text);

}  // namespace workbook
