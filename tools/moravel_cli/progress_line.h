// The one self-rewriting status line of batch and scan on standard error,
// shown only when that is a terminal, and the result lines printed above it
// (on standard output, which may be the same terminal). Thread-safe: worker
// threads print results while the monitor loop redraws the line.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "moravel/batch/batch_runner.h"

namespace moravel::cli {

class ProgressLine {
 public:
  ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool OnTerminal() const { return m_terminal; }
  // Replaces the status line (nothing when standard error is no terminal).
  void Show(const std::string& text);
  // Prints one whole line on `out`, the status line cleared first.
  void PrintLine(std::FILE* out, const std::string& line);
  // Clears the status line for good.
  void End();

 private:
  void ClearLocked();

  const bool m_terminal;
  std::mutex m_mutex;
  bool m_shown = false;
};

// "[done/total] failed N, unconfirmed N, rate/s, time left" for a batch
// (`failedWord` "failed"), or with "found" and the ok count for a scan;
// unconfirmed only when there are any. `state` is appended as it is
// (" (stopping)" and the like).
std::string CountsText(const batch::BatchCounts& counts, std::chrono::duration<double> elapsed,
                       bool scan, const std::string& state);

}  // namespace moravel::cli
