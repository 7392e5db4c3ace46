#include "tabrix/engine/diagnostics.h"

#include <iconv.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace tabrix {
namespace {

DiagnosticSink* g_sink = nullptr;

void Emit(std::string_view bytes) {
  if (g_sink != nullptr) {
    g_sink->Write(bytes);
    return;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

// glibc's iconv; a text it cannot convert is written as given rather than lost.
std::string ToGbk(std::string_view utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);
  std::string in(utf8);
  std::string out(in.size() * 2 + 4, '\0');
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return std::string(utf8);
  out.resize(out.size() - outLeft);
  return out;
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
  Emit(std::string_view(buffer, static_cast<size_t>(n) < sizeof buffer ? n : sizeof buffer - 1));
}

void DiagnosticGbk(std::string_view utf8) { Emit(ToGbk(utf8)); }

}  // namespace tabrix
