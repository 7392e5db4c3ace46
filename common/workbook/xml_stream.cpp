/*
 * Runs one workbook part through expat while the zip reader inflates it, passing elements and text
 * to an XmlStreamHandler. StreamXmlPart feeds each chunk to the parser, whose C callbacks reach
 * the handler through a shared ParseState. A failure set by the handler, or a lack of memory,
 * stops the parser, which makes the feeding lambda return false and so ends the zip read. Only
 * then is the one status to report chosen.
 */
#include "common/workbook/xml_stream.h"

#include <expat.h>

#include <cstring>
#include <new>

namespace workbook {
namespace {

// The parser is created without namespace handling, so a prefix arrives within the name: "x:row"
// gives "row". The view points into expat's own string.
std::string_view LocalPart(const char* name) {
  const char* colon = std::strchr(name, ':');
  return colon == nullptr ? std::string_view(name) : std::string_view(colon + 1);
}

struct ParseState {
  XML_Parser parser;
  XmlStreamHandler& handler;
  int depth = 0;
  bool outOfMemory = false;
};

// Exceptions must not cross expat's C frames: a bad_alloc in a handler stops
// the parser and is reported once parsing has returned.
template <typename F>
void Guarded(ParseState& state, F&& f) {
  try {
    f();
  } catch (const std::bad_alloc&) {
    state.outOfMemory = true;
  }
  if (state.outOfMemory || !state.handler.failure.ok()) XML_StopParser(state.parser, XML_FALSE);
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& state = *static_cast<ParseState*>(data);
  Guarded(state, [&] { state.handler.StartElement(LocalPart(name), ++state.depth, attributes); });
}

void XMLCALL OnEnd(void* data, const XML_Char* name) {
  auto& state = *static_cast<ParseState*>(data);
  // Passes the depth before lowering it, so an element ends with the depth it started with: 1 both
  // times for the root.
  Guarded(state, [&] { state.handler.EndElement(LocalPart(name), state.depth--); });
}

void XMLCALL OnText(void* data, const XML_Char* text, int length) {
  auto& state = *static_cast<ParseState*>(data);
  Guarded(state, [&] { state.handler.Text(std::string_view(text, static_cast<std::size_t>(length))); });
}

}  // namespace

const char* FindAttribute(const char** attributes, std::string_view localName) {
  for (const char** a = attributes; *a != nullptr; a += 2)
    if (LocalPart(a[0]) == localName) return a[1];
  return nullptr;
}

WorkbookStatus StreamXmlPart(ZipReader& zip, const std::string& part, const std::string& displayName,
                             XmlStreamHandler& handler) {
  const std::string where = "工作簿“" + displayName + "”的部件 " + part;
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) return WorkbookFailure(WorkbookError::kTooLarge, where + " 无法读取：内存不足。");
  ParseState state{parser, handler};
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser, OnText);
  bool xmlError = false;
  auto feed = [&](const char* bytes, std::size_t size, bool last) {
    if (XML_Parse(parser, bytes, static_cast<int>(size), last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK) return true;
    // An abort is the stop made in Guarded, whose reason is already in state or handler; other
    // codes are expat's own errors.
    xmlError = XML_GetErrorCode(parser) != XML_ERROR_ABORTED;
    return false;
  };
  WorkbookStatus status = zip.ReadStream(part, [&](const char* bytes, std::size_t size) { return feed(bytes, size, false); });
  bool stopped = xmlError || state.outOfMemory || !handler.failure.ok();
  // A sink that stops early still leaves status ok, hence the check of stopped. The empty last
  // chunk tells expat that the document is over, so one cut short becomes an error.
  if (status.ok() && !stopped) feed("", 0, true);
  WorkbookStatus result;
  if (!status.ok()) {
    result = status;
  } else if (state.outOfMemory) {
    result = WorkbookFailure(WorkbookError::kTooLarge, where + " 太大，内存不足，无法读取。");
  } else if (!handler.failure.ok()) {
    result = handler.failure;
  } else if (xmlError) {
    // Position and message are read from the parser, so it must not be freed before this.
    result = WorkbookFailure(WorkbookError::kMalformed,
                             where + " 不是有效的XML（位置 " + std::to_string(XML_GetCurrentByteIndex(parser)) + "：" +
                                 XML_ErrorString(XML_GetErrorCode(parser)) + "）。");
  }
  XML_ParserFree(parser);
  return result;
}

}  // namespace workbook
