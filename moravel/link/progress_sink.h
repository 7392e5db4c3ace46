// Where transfers report how far they are: as numbers, never as text. The
// front ends make the text a technician sees (control 1007, a console line,
// a batch cell) from them; tests record them.
//
// A transfer reports at each point the device protocol names: an upload
// after every packet, a download after every packet received, a package
// after every chunk. Reports of one transfer only ever rise. The link never
// blanks a figure itself: its caller does, once it has shown the outcome.
#pragma once

#include <cstdint>

namespace moravel {

struct TransferProgress {
  enum class Direction : uint8_t { kSending, kReceiving };
  Direction direction = Direction::kSending;
  int64_t done = 0;   // bytes moved so far
  int64_t total = 0;  // bytes the transfer moves in all (a sending one's total is never 0)
  bool operator==(const TransferProgress&) const = default;
};

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void ReportProgress(const TransferProgress& progress) = 0;
  // The last figure is no longer shown.
  virtual void ClearProgress() = 0;
};

}  // namespace moravel
