// Helpers of the engine tests (which run in a scratch folder they enter,
// tests/support/scratch_folder.h): documents written as Tabrix writes them
// (UTF-16LE, byte-order mark, CR LF), the dump read back as UTF-8, and a
// recorder of the diagnostic lines.
#pragma once

#include <string>
#include <string_view>

#include "tabrix/engine/diagnostics.h"
#include "tests/support/scratch_folder.h"

namespace tabrix::testing {

class DiagnosticRecorder : public DiagnosticSink {
 public:
  DiagnosticRecorder() { m_previous = SetDiagnosticSink(this); }
  ~DiagnosticRecorder() override { SetDiagnosticSink(m_previous); }
  void Write(std::string_view bytes) override { m_text.append(bytes); }
  const std::string& text() const { return m_text; }
  void Clear() { m_text.clear(); }

 private:
  std::string m_text;
  DiagnosticSink* m_previous = nullptr;
};

// `utf8` as UTF-16LE with a byte-order mark, "\n" written as CR LF.
std::string DocumentBytes(std::string_view utf8, bool byteOrderMark = true);
void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The dump's bytes as UTF-8; "" when it lacks the byte-order mark.
std::string DumpAsUtf8(const std::string& bytes);

// A document that uses every element once, for the truncation tests.
inline constexpr std::string_view kEveryElementDocument =
      "<AREANAME>a</AREANAME><LEVELNAME><AREA>区</AREA></LEVELNAME>"
      "<SUFFIXNAME><ROOM>室</ROOM></SUFFIXNAME><SPECNAME><A01>东</A01></SPECNAME>"
      "<SPECSUFFIX><2010101001>门</2010101001></SPECSUFFIX><NAMECHAIN>TRUE</NAMECHAIN>"
      "<TABRIX><NETITEM><NETSTART>10.0.0.0</NETSTART><NETEND>10.0.1.0</NETEND>"
      "<NETGW>10.0.0.1</NETGW><IPID>1</IPID></NETITEM>"
      "<IPRESERVED><ADDR>10.0.0.3</ADDR><IPID>1</IPID></IPRESERVED>"
      "<MANUAL><TERMCODE>1010101009</TERMCODE><IPID>1</IPID><IPADDR>10.0.0.9</IPADDR>"
      "<NAME>甲</NAME></MANUAL><CLIENT><FE>2</FE><RE>2</RE><AREAHOST></AREAHOST>"
      "<FLOORHOST></FLOORHOST></CLIENT><MANAGE><IPID>1</IPID><ID>1</ID></MANAGE>"
      "<COMMAND><IPID>1</IPID><ID>2</ID><NAME>值班</NAME></COMMAND></TABRIX>";

}  // namespace tabrix::testing
