/*
 * Turns UTF-8 test text into the UTF-16LE bytes the engine reads, turns dump bytes back into
 * UTF-8, and reads and writes whole files as raw bytes.
 */
#include "tests/tabrix/engine/engine_test_support.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tabrix/table/text_codec.h"

namespace tabrix::testing {

std::string DocumentBytes(std::string_view utf8, bool byteOrderMark) {
  std::string text;
  for (char c : utf8) {
    // A CR goes in front of each "\n" without a look at what precedes it, so text that already
    // holds "\r\n" comes out as CR CR LF.
    if (c == '\n') text += '\r';
    text += c;
  }
  const std::u16string wide = FromUtf8(text);
  std::string bytes = byteOrderMark ? "\xFF\xFE" : "";
  for (char16_t c : wide) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string DumpAsUtf8(const std::string& bytes) {
  if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE') return "";
  std::u16string wide;
  // Starts behind the two mark bytes and takes the low byte first; a lone byte at the end is
  // dropped.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return ToUtf8(wide);
}

}  // namespace tabrix::testing
