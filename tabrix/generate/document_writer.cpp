#include "tabrix/generate/document_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "tabrix/generate/address_text.h"
#include "tabrix/generate/show_error.h"
#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

constexpr std::u16string_view kLineEnd = u"\r\n";
constexpr std::size_t kFlushBytes = 1 << 20;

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

// A temporary file next to the target, renamed over it on Commit(). Every
// step records the first failure; the file is removed unless committed.
class TempDocument {
 public:
  explicit TempDocument(const std::string& target) : m_target(target) {
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
      m_tempPath = target + ".tmp." + std::to_string(getpid()) + "." + std::to_string(attempt);
      // 0666 so that the umask decides, as for any newly created file.
      m_fd = open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (m_fd < 0 && errno != EEXIST) break;
    }
  }
  ~TempDocument() {
    if (m_fd >= 0) close(m_fd);
    if (!m_committed && m_created) unlink(m_tempPath.c_str());
  }
  TempDocument(const TempDocument&) = delete;
  TempDocument& operator=(const TempDocument&) = delete;

  bool Created() {
    m_created = m_fd >= 0;
    return m_created;
  }

  // Appends the text as UTF-16LE, byte by byte in explicit order.
  void Append(std::u16string_view text) {
    for (char16_t c : text) {
      m_buffer.push_back(static_cast<char>(c & 0xFF));
      m_buffer.push_back(static_cast<char>(c >> 8));
    }
    if (m_buffer.size() >= kFlushBytes) Flush();
  }

  bool Commit() {
    Flush();
    if (m_ok && fsync(m_fd) != 0) m_ok = false;
    if (close(m_fd) != 0) m_ok = false;
    m_fd = -1;
    if (m_ok && std::rename(m_tempPath.c_str(), m_target.c_str()) != 0) m_ok = false;
    m_committed = m_ok;
    return m_ok;
  }

 private:
  void Flush() {
    std::size_t done = 0;
    while (m_ok && done < m_buffer.size()) {
      const ssize_t n = write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) m_ok = false;
      else done += static_cast<std::size_t>(n);
    }
    m_buffer.clear();
  }

  std::string m_target;
  std::string m_tempPath;
  std::string m_buffer;
  int m_fd = -1;
  bool m_created = false;
  bool m_ok = true;
  bool m_committed = false;
};

}  // namespace

bool WriteConfigurationDocument(const DeviceTable& table, NetItemList& segments, bool nameChain,
                                MessagePrompter& prompter, const std::string& path) {
  const int n = table.RowCount();
  TempDocument file(path);
  if (!file.Created()) {
    ShowError(prompter, ErrorMessage::kOpenDocumentFailed);
    return false;
  }
  file.Append(u"\xFEFF<TABRIX>");
  DeriveSegments(table, segments);
  std::u16string line;
  for (const NetItem& item : segments.Items()) {
    line.clear();
    AppendNetItemLine(line, item);
    file.Append(line);
  }
  for (int r = 0; r < n; ++r) {
    line.clear();
    AppendManualLine(line, table, r, SegmentIdOfRow(table, r, segments));
    file.Append(line);
  }
  file.Append(NameChainText(nameChain));
  if (!file.Commit()) {
    ShowError(prompter, ErrorMessage::kOpenDocumentFailed);
    return false;
  }
  return true;
}

}  // namespace tabrix
