// Where the device link's diagnostic lines go ("start recv file.total len:%d",
// "send file error", the transfer rates ...). They are for whoever looks into
// a problem, never shown to the user as a message. By default they go to the
// standard output, as the single-device tools have always written them; a
// front end routes them elsewhere (a log file, standard error, a per-device
// record of a batch) by setting the process default or by naming a sink in
// each exchange (exchange_context.h).
//
// Threading: a sink may be called from any thread running an exchange, and
// from several at once; the sinks here are thread-safe. A sink set as the
// default, or named by an exchange, must outlive every exchange that uses it.
#pragma once

#include <string_view>

namespace moravel {

class DiagnosticSink {
 public:
  virtual ~DiagnosticSink() = default;
  // text is one diagnostic as the link formats it, line breaks included.
  virtual void WriteDiagnostic(std::string_view text) = 0;
};

// Writes each text whole to the standard output and flushes it.
DiagnosticSink& StandardOutputDiagnostics();
// The same to the standard error (for a front end whose standard output
// carries results).
DiagnosticSink& StandardErrorDiagnostics();
// Discards everything.
DiagnosticSink& NullDiagnostics();

// The sink of every exchange that names none. Standard output until a front
// end sets another; nullptr sets the standard output again.
DiagnosticSink& DefaultDiagnosticSink();
void SetDefaultDiagnosticSink(DiagnosticSink* sink);

// printf-style formatting into sink (texts longer than 1 KiB are cut).
void WriteDiagnosticF(DiagnosticSink& sink, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace moravel
