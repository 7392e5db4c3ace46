/*
 * Keeps one rewritable status line on standard error and builds its text. Show draws the line,
 * while PrintLine and End erase it first through ClearLocked, with one mutex guarding the drawing
 * and the shown flag.
 */
#include "tools/moravel_cli/progress_line.h"

#include "common/platform/console.h"

namespace moravel::cli {
namespace {

std::string Duration(double seconds) {
  // Rounds to whole seconds first, so 59.6 gives "1:00"; 3725 gives "1:02:05".
  const long total = static_cast<long>(seconds + 0.5);
  char text[32];
  if (total >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

}  // namespace

ProgressLine::ProgressLine() : m_terminal(common::IsTerminal(common::ConsoleStream::kError)) {}

// The caller must hold m_mutex: it isn't recursive, so locking again here would deadlock.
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
  // Without this, the result would be appended to the status text on a shared terminal. The status
  // returns only with the next Show.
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
  // Unsigned, so `done` must not exceed `total`.
  const size_t left = counts.total - counts.done;
  char text[160];
  std::snprintf(text, sizeof text, "[%zu/%zu] %s %zu", counts.done, counts.total,
                scan ? "found" : "failed", scan ? counts.ok : counts.failed);
  std::string line = text;
  if (counts.unconfirmed > 0) line += ", unconfirmed " + std::to_string(counts.unconfirmed);
  // With 50 of 200 done in 10 seconds, the rate is 5.0/s and 150 / 5 gives "0:30 left"; a zero
  // rate shows "?" instead of dividing.
  std::snprintf(text, sizeof text, ", %.1f/s, %s left", rate,
                rate > 0 ? Duration(static_cast<double>(left) / rate).c_str() : "?");
  return line + text + state;
}

}  // namespace moravel::cli
