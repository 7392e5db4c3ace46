#include "tools/moravel_cli/progress_line.h"

#include "common/platform/console.h"

#include <optional>

#include "moravel/link/utf8_text.h"
#include "moravel/presenter/batch_rows.h"

namespace moravel::cli {

ProgressLine::ProgressLine() : m_terminal(common::IsTerminal(common::ConsoleStream::kError)) {}

void ProgressLine::ClearLocked() {
  if (!m_shown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  m_shown = false;
}

void ProgressLine::Show(const std::string& text) {
  if (!m_terminal) return;
  std::lock_guard lock(m_mutex);
  std::fprintf(stderr, "\r\033[K%s", text.c_str());
  std::fflush(stderr);
  m_shown = true;
}

void ProgressLine::PrintLine(std::FILE* out, const std::string& line) {
  std::lock_guard lock(m_mutex);
  ClearLocked();
  std::fprintf(out, "%s\n", line.c_str());
  std::fflush(out);
}

void ProgressLine::End() {
  std::lock_guard lock(m_mutex);
  ClearLocked();
}

std::string CountsText(const batch::BatchCounts& counts, std::chrono::duration<double> elapsed,
                       bool scan, const std::string& state) {
  const double seconds = elapsed.count();
  const double rate = seconds > 0 ? static_cast<double>(counts.done) / seconds : 0;
  char text[160];
  std::snprintf(text, sizeof text, "[%zu/%zu] %s %zu", counts.done, counts.total,
                scan ? "found" : "failed", scan ? counts.ok : counts.failed);
  std::string line = text;
  if (counts.unconfirmed > 0) line += ", unconfirmed " + std::to_string(counts.unconfirmed);
  // Reckoned and written as the batch window's time left.
  const std::optional<double> secondsLeft = SecondsLeft(counts, seconds);
  std::snprintf(text, sizeof text, ", %.1f/s, %s left", rate,
                secondsLeft ? ToUtf8(FormatDuration(*secondsLeft)).c_str() : "?");
  return line + text + state;
}

}  // namespace moravel::cli
