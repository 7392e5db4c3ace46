// What starting a process does alike on every system; the rest is in
// process_posix.cpp / process_win32.cpp.
#include "common/platform/process.h"

namespace common {

ChildProcess::~ChildProcess() {
  if (m_pid > 0) EndGroupAndReap();
}

std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> environment;
  for (std::string& entry : CurrentEnvironment()) {
    bool replaced = false;
    for (const auto& [name, value] : overrides) replaced = replaced || entry.rfind(name + "=", 0) == 0;
    if (!replaced) environment.push_back(std::move(entry));
  }
  for (const auto& [name, value] : overrides) environment.push_back(name + "=" + value);
  return environment;
}

}  // namespace common
