/*
 * Provides the ready-made sinks for diagnostic text and the process-wide default that exchanges
 * fall back on. WriteDiagnosticF formats into a stack buffer and hands the result to whichever
 * sink it is given.
 */
#include "moravel/link/diagnostic_sink.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace moravel {
namespace {

class StreamSink final : public DiagnosticSink {
 public:
  explicit StreamSink(std::FILE* stream) : stream_(stream) {}
  void WriteDiagnostic(std::string_view text) override {
    // One lock keeps the texts of parallel exchanges from interleaving.
    std::lock_guard<std::mutex> lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stream_);
    std::fflush(stream_);
  }

 private:
  std::FILE* stream_;
  std::mutex mutex_;
};

class DiscardingSink final : public DiagnosticSink {
 public:
  void WriteDiagnostic(std::string_view) override {}
};

std::atomic<DiagnosticSink*> g_defaultSink{nullptr};

}  // namespace

DiagnosticSink& StandardOutputDiagnostics() {
  // One static instance per stream, so callers share its mutex; a second StreamSink on the same
  // stream would not exclude this one.
  static StreamSink sink(stdout);
  return sink;
}

DiagnosticSink& StandardErrorDiagnostics() {
  static StreamSink sink(stderr);
  return sink;
}

DiagnosticSink& NullDiagnostics() {
  static DiscardingSink sink;
  return sink;
}

DiagnosticSink& DefaultDiagnosticSink() {
  // Pairs with the release store in SetDefaultDiagnosticSink, so a thread that sees the new
  // pointer also sees the sink fully constructed.
  DiagnosticSink* sink = g_defaultSink.load(std::memory_order_acquire);
  return sink != nullptr ? *sink : StandardOutputDiagnostics();
}

void SetDefaultDiagnosticSink(DiagnosticSink* sink) {
  g_defaultSink.store(sink, std::memory_order_release);
}

void WriteDiagnosticF(DiagnosticSink& sink, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0) return;
  // vsnprintf returns the length the whole text would have had: for 1500 characters, 1023 are in
  // the buffer and only those are passed on.
  sink.WriteDiagnostic(std::string_view(text, std::min<size_t>(length, sizeof text - 1)));
}

}  // namespace moravel
