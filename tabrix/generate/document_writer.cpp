/*
 * Turns a device table into the configuration document, encoding each line as UTF-16LE bytes and
 * handing it to an atomic file. Segments are derived first, because the segment lines list them
 * and each row's line looks up its number among them. Two buffers, one for text and one for bytes,
 * are emptied and refilled line by line, so the whole document is never held in memory here.
 * Failures to open or commit leave through one helper.
 */
#include "tabrix/generate/document_writer.h"

#include <string_view>

#include "common/platform/atomic_file.h"
#include "common/platform/file_open.h"
#include "tabrix/generate/address_text.h"
#include "tabrix/generate/show_error.h"
#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

constexpr std::u16string_view kLineEnd = u"\r\n";

void AppendNetItemLine(std::u16string& out, const NetItem& item) {
  out += u"<NETITEM><NETSTART>";
  out += AddressText(item.Start());
  out += u"</NETSTART><NETEND>";
  out += AddressText(item.End());
  out += u"</NETEND><NETGW>";
  out += AddressText(item.gateway);
  out += u"</NETGW><IPID>";
  out += DecimalText(item.IPID);
  out += u"</IPID></NETITEM>";
  out += kLineEnd;
}

void AppendManualLine(std::u16string& out, const DeviceTable& table, int row, int ipid) {
  out += u"<MANUAL><TERMCODE>";
  out += table.CellText(row, kColumnDeviceNumber);
  out += u"</TERMCODE><IPID>";
  out += DecimalText(ipid);
  out += u"</IPID><IPADDR>";
  out += table.CellText(row, kColumnIp);
  out += u"</IPADDR><NAME>";
  out += table.CellText(row, kColumnName);
  out += u"</NAME></MANUAL>";
  out += kLineEnd;
}

std::u16string_view NameChainText(bool nameChain) {
  return nameChain ? u"<NAMECHAIN>TRUE</NAMECHAIN></TABRIX>" : u"<NAMECHAIN>FALSE</NAMECHAIN></TABRIX>";
}

// The document's text as UTF-16LE, byte by byte in explicit order.
void AppendUtf16Le(std::string& bytes, std::u16string_view text) {
  for (char16_t c : text) {
    // Low byte first whatever the host's byte order: U+FEFF becomes FF FE, the byte-order mark.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
}

// Gives false so that callers can return its result directly; `failure` may be null.
bool Fail(MessagePrompter& prompter, const common::AtomicFile& file, std::string* failure) {
  ShowError(prompter, ErrorMessage::kOpenDocumentFailed);
  if (failure != nullptr) *failure = file.Error();
  return false;
}

}  // namespace

bool WriteConfigurationDocument(const DeviceTable& table, NetItemList& segments, bool nameChain,
                                MessagePrompter& prompter, const std::string& path,
                                std::string* failure) {
  common::AtomicFile file(common::PathFromUtf8(path));
  if (!file.Open()) return Fail(prompter, file, failure);
  std::string bytes;
  // The escape ends at '<', which is no hex digit; a letter A to F there would be read into it.
  // These bytes stay in the buffer and go out with the first line written.
  AppendUtf16Le(bytes, u"\xFEFF<TABRIX>");
  DeriveSegments(table, segments);
  std::u16string line;
  for (const NetItem& item : segments.Items()) {
    line.clear();
    AppendNetItemLine(line, item);
    AppendUtf16Le(bytes, line);
    file.Write(bytes);
    bytes.clear();
  }
  for (int r = 0; r < table.RowCount(); ++r) {
    line.clear();
    AppendManualLine(line, table, r, SegmentIdOfRow(table, r, segments));
    AppendUtf16Le(bytes, line);
    file.Write(bytes);
    bytes.clear();
  }
  AppendUtf16Le(bytes, NameChainText(nameChain));
  // The first failed Write sticks and Commit reports it.
  file.Write(bytes);
  // By now `segments` has been rebuilt, so a failure here, unlike one in Open, leaves the caller
  // with the new list.
  if (!file.Commit()) return Fail(prompter, file, failure);
  return true;
}

}  // namespace tabrix
