// GenerateConfigTable on arbitrary test.xml bytes (LoadDocumentText reads
// them as UTF-16LE), diagnostics discarded.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "tabrix/engine/diagnostics.h"
#include "tabrix/engine/engine_run.h"

namespace {

class Discard : public tabrix::DiagnosticSink {
 public:
  void Write(std::string_view) override {}
};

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
  tabrix::GenerateConfigTable();
  return 0;
}
