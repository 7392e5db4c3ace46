/*
 * Formats engine messages and passes their bytes to one process-wide sink, or to standard output
 * while none is installed.
 */
#include "tabrix/engine/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "common/platform/text_encoding.h"

namespace tabrix {
namespace {

DiagnosticSink* g_sink = nullptr;

void Emit(std::string_view bytes) {
  if (g_sink != nullptr) {
    g_sink->Write(bytes);
    return;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  // Without the flush, piped output would wait in stdio's buffer.
  std::fflush(stdout);
}

}  // namespace

DiagnosticSink* SetDiagnosticSink(DiagnosticSink* sink) {
  DiagnosticSink* previous = g_sink;
  g_sink = sink;
  return previous;
}

void Diagnostic(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the length the whole text needs, so a 600-character message is cut to the
  // 511 bytes before the terminator.
  Emit(std::string_view(buffer, static_cast<size_t>(n) < sizeof buffer ? n : sizeof buffer - 1));
}

void DiagnosticGbk(std::string_view utf8) {
  // A text that cannot be converted is written as given rather than lost.
  std::string gbk;
  if (!common::Utf8ToGbk(utf8, &gbk)) gbk.assign(utf8);
  Emit(gbk);
}

}  // namespace tabrix
