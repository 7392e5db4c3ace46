// Where transfers report their progress: the main dialog's status text
// (control 1007), a console line, or a recorder in tests. Each call replaces
// the whole text.
#pragma once

#include <string>

namespace moravel {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void SetProgressText(const std::u16string& text) = 0;
};

}  // namespace moravel
