// Diagnostic lines of the engine. They go to standard output as 8-bit text
// (ASCII, or GBK for the Chinese texts) exactly as formatted; the desktop
// program has no console, so nothing depends on them, but technicians read
// them from `tabrix-cli engine`.
//
// Tests install a sink to record the lines. The sink pointer is process-wide
// and not synchronised: install it before running the engine.
#pragma once

#include <string_view>

namespace tabrix {

class DiagnosticSink {
 public:
  virtual ~DiagnosticSink() = default;
  virtual void Write(std::string_view bytes) = 0;
};

// Replaces the sink (nullptr: standard output) and returns the previous one.
DiagnosticSink* SetDiagnosticSink(DiagnosticSink* sink);

// printf-style line of 8-bit text.
void Diagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A UTF-8 text written out in the GBK code page.
void DiagnosticGbk(std::string_view utf8);

}  // namespace tabrix
