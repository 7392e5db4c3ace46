#include "common/workbook/xml_batches.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace workbook {
namespace {

// An item (a row of thousands of cells) may be long, but a part whose items
// never end within this (or whose text after the container is longer) is read
// by the streaming reader instead: a batch's tree is about three times its
// text, and the import stays within its memory goal.
constexpr std::size_t kMaxPendingBytes = 8u << 20;

// Text kept exactly as the streaming reader reports it (line ends
// normalised, entities and character references decoded, whitespace-only
// text kept, a text that is an element's first child stored in the element);
// CDATA becomes a node so that readers can see it and give up. Comments and
// processing instructions are skipped as the streaming reader skips them;
// pugixml still rejects one left open, which is what makes a cut inside one
// safe.
constexpr unsigned kBatchFlags = pugi::parse_fragment | pugi::parse_escapes | pugi::parse_eol |
                                 pugi::parse_wconv_attribute | pugi::parse_ws_pcdata | pugi::parse_embed_pcdata |
                                 pugi::parse_cdata;

bool IsNameChar(char c) {
  return c != '<' && c != '>' && c != '/' && c != '=' && c != '"' && c != '\'' && c != ' ' && c != '\t' &&
         c != '\n' && c != '\r' && c != '!' && c != '?';
}

bool IsTagEnd(char c) { return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class Framer {
 public:
  Framer(const XmlBatchFraming& framing, const std::function<bool(pugi::xml_node)>& onBatch)
      : m_framing(framing), m_onBatch(onBatch) {}

  // False: give up.
  bool Feed(const char* bytes, std::size_t size) {
    Compact();
    m_buffer.append(bytes, size);
    if (m_state == State::kHeader) return FindContainer();
    if (m_state == State::kItems) return CutBatches();
    return m_buffer.size() <= kMaxPendingBytes;
  }

  bool Finish() {
    if (m_state == State::kHeader) return false;
    if (m_state == State::kItems) {
      const std::size_t end = FindContainerEnd();
      if (end == std::string::npos || !ParseBatch(end)) return false;
    }
    Compact();
    return CheckSkeleton();
  }

 private:
  enum class State { kHeader, kItems, kTrailer };

  // Finds the container's start tag; the header before it must hold nothing
  // that could hide a tag (or declare entities) but the XML declaration.
  bool FindContainer() {
    const std::string_view text(m_buffer);
    for (std::size_t at = text.find(m_framing.container); at != std::string_view::npos;
         at = text.find(m_framing.container, at + 1)) {
      const std::size_t after = at + m_framing.container.size();
      if (after >= text.size()) break;  // the tag's end has not come yet
      if (!IsTagEnd(text[after]) || at == 0) continue;
      std::size_t open = at - 1;
      if (text[open] == ':') {
        while (open > 0 && IsNameChar(text[open - 1])) --open;
        if (open == 0 || open == at - 1) continue;
        --open;
      }
      if (text[open] != '<') continue;
      if (!HeaderIsPlain(text.substr(0, open))) return false;
      // The start tag ends at the first '>' outside an attribute value (the
      // skeleton's parse checks the tag itself).
      std::size_t close = std::string_view::npos;
      char quote = 0;
      for (std::size_t i = after; i < text.size() && close == std::string_view::npos; ++i) {
        if (quote != 0) {
          if (text[i] == quote) quote = 0;
        } else if (text[i] == '"' || text[i] == '\'') {
          quote = text[i];
        } else if (text[i] == '>') {
          close = i;
        }
      }
      if (close == std::string_view::npos) break;
      m_prefix = std::string(text.substr(open + 1, at - open - 1));
      m_itemEnd = "</" + m_prefix + std::string(m_framing.item) + ">";
      m_containerEnd = "</" + m_prefix + std::string(m_framing.container);
      m_header = std::string(text.substr(0, close + 1));
      m_state = text[close - 1] == '/' ? State::kTrailer : State::kItems;
      m_buffer.erase(0, close + 1);
      return m_state == State::kTrailer || CutBatches();
    }
    return m_buffer.size() <= kMaxPendingBytes;
  }

  bool HeaderIsPlain(std::string_view header) const {
    const std::size_t bom = header.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    std::size_t question = header.find("<?");
    if (question != std::string_view::npos && question == bom) question = header.find("<?", question + 2);
    return question == std::string_view::npos && header.find("<!") == std::string_view::npos;
  }

  // Batches of about batchBytes each (small trees stay in the cache, and
  // their memory is reused instead of going back to the system between
  // batches); an item longer than that is a batch of its own.
  bool CutBatches() {
    const std::string_view text(m_buffer);
    const std::size_t tag = m_itemEnd.size();
    while (text.size() - m_start >= m_framing.batchBytes) {
      const std::size_t window = m_start + std::max(m_framing.batchBytes, tag);
      std::size_t last = text.rfind(m_itemEnd, window - tag);
      if (last == std::string_view::npos || last < m_start) {
        last = text.find(m_itemEnd, std::max(m_scanFrom, window - tag));
        if (last == std::string_view::npos) {
          m_scanFrom = text.size() - std::min(text.size(), tag);
          break;
        }
      }
      if (!ParseBatch(last + tag)) return false;
    }
    return text.size() - m_start <= kMaxPendingBytes;
  }

  // Drops the batches already read from the buffer.
  void Compact() {
    m_buffer.erase(0, m_start);
    m_scanFrom -= std::min(m_scanFrom, m_start);
    m_start = 0;
  }

  // The first end tag of the container after the items; a false one (in a
  // comment or CDATA) leaves the last batch unterminated.
  std::size_t FindContainerEnd() const {
    const std::string_view text(m_buffer);
    for (std::size_t at = text.find(m_containerEnd, m_start); at != std::string_view::npos;
         at = text.find(m_containerEnd, at + 1)) {
      const std::size_t after = at + m_containerEnd.size();
      if (after < text.size() && IsTagEnd(text[after]) && text[after] != '/') return at;
    }
    return std::string::npos;
  }

  // Parses m_buffer[m_start, end) in place; the next batch starts at end.
  bool ParseBatch(std::size_t end) {
    if (end > m_start) {
      pugi::xml_parse_result parsed =
          m_document.load_buffer_inplace(m_buffer.data() + m_start, end - m_start, kBatchFlags, pugi::encoding_utf8);
      if (parsed.status == pugi::status_out_of_memory) throw std::bad_alloc();
      if (!parsed || !m_onBatch(m_document)) return false;
    }
    m_start = end;
    return true;
  }

  // The document with the items left out must be well-formed, in UTF-8, with
  // exactly one container, where the framing expects it.
  bool CheckSkeleton() {
    std::string skeleton = m_header + m_buffer;
    pugi::xml_parse_result parsed =
        m_document.load_buffer_inplace(skeleton.data(), skeleton.size(), pugi::parse_default | pugi::parse_declaration,
                                       pugi::encoding_utf8);
    if (parsed.status == pugi::status_out_of_memory) throw std::bad_alloc();
    if (!parsed) return false;
    int roots = 0;
    for (pugi::xml_node node = m_document.first_child(); node; node = node.next_sibling()) {
      if (node.type() == pugi::node_element) ++roots;
      if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) return false;
      if (node.type() == pugi::node_declaration) {
        std::string encoding = node.attribute("encoding").value();
        for (char& c : encoding) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (!encoding.empty() && encoding != "UTF-8") return false;
      }
    }
    if (roots != 1) return false;
    int containers = 0;
    bool placed = false;
    CountContainers(m_document.document_element(), 1, containers, placed);
    return containers == 1 && placed;
  }

  void CountContainers(pugi::xml_node node, int depth, int& count, bool& placed) const {
    if (node.type() != pugi::node_element) return;
    if (LocalName(node.name()) == m_framing.container) {
      ++count;
      placed = depth == m_framing.containerDepth && !node.first_child() &&
               std::string_view(node.name()).size() == m_prefix.size() + m_framing.container.size();
    }
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
      CountContainers(child, depth + 1, count, placed);
  }

  const XmlBatchFraming& m_framing;
  const std::function<bool(pugi::xml_node)>& m_onBatch;
  State m_state = State::kHeader;
  std::string m_buffer;
  std::size_t m_start = 0;     // where the next batch starts in m_buffer
  std::size_t m_scanFrom = 0;  // where the search for the end of a long item goes on
  std::string m_header;
  std::string m_prefix;
  std::string m_itemEnd;
  std::string m_containerEnd;
  pugi::xml_document m_document;
};

}  // namespace

XmlBatchResult ReadXmlBatches(ZipReader& zip, const std::string& part, const std::string& displayName,
                              const XmlBatchFraming& framing, const std::function<bool(pugi::xml_node)>& onBatch,
                              WorkbookStatus& status) {
  bool outOfMemory = false;
  bool gaveUp = false;
  Framer framer(framing, onBatch);
  // Exceptions must not cross the zip reader's C frames.
  auto guarded = [&](auto&& step) {
    try {
      if (!step()) gaveUp = true;
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
    return !gaveUp && !outOfMemory;
  };
  status = zip.ReadStream(part, [&](const char* bytes, std::size_t size) {
    return guarded([&] { return framer.Feed(bytes, size); });
  });
  if (status.ok() && !gaveUp && !outOfMemory) guarded([&] { return framer.Finish(); });
  if (outOfMemory) {
    status = WorkbookFailure(WorkbookError::kTooLarge,
                             "工作簿“" + displayName + "”的部件 " + part + " 太大，内存不足，无法读取。");
  }
  return status.ok() && !gaveUp ? XmlBatchResult::kRead : XmlBatchResult::kGiveUp;
}

}  // namespace workbook
