// GenerateConfigTable on arbitrary test.xml bytes (LoadDocumentText reads
// them as UTF-16LE), diagnostics discarded. A run that succeeds must have
// had a root element to plan: a document without one (empty, cut short,
// 8-bit text, a zero unit before its first root closes) fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "tabrix/engine/diagnostics.h"
#include "tabrix/engine/engine_run.h"

namespace {

class Discard : public tabrix::DiagnosticSink {
 public:
  void Write(std::string_view) override {}
};

// Whether the UTF-16LE text, read up to its first zero unit and with a-z
// folded, holds "<TABRIX>" followed later by "</TABRIX>".
bool HasRootElement(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) break;
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - 0x20);
    text.push_back(unit);
  }
  const size_t open = text.find(u"<TABRIX>");
  return open != std::u16string::npos && text.find(u"</TABRIX>", open + 8) != std::u16string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::EnterScratchFolder();
  static Discard discard;
  tabrix::SetDiagnosticSink(&discard);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::WriteInput("test.xml", data, size);
  // Each input on its own: settings of one must not decide the next.
  tabrix::RestoreEngineDefaults();
  if (tabrix::GenerateConfigTable() == 1 && !HasRootElement(data, size)) std::abort();
  return 0;
}
