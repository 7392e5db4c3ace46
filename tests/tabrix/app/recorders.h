// Stand-ins for the dialog's services: they record what the commands asked
// for and answer from the test's script.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tabrix/presenter/help_file.h"
#include "tabrix/app/question_asker.h"
#include "tests/tabrix/presenter/recorders.h"

namespace tabrix {

using testing::RecordedMessage;
using testing::RecordingPrompter;

class RecordingOpener : public DesktopOpener {
 public:
  void OpenFile(const std::filesystem::path& file) override { opened.push_back(file); }
  std::vector<std::filesystem::path> opened;
};

}  // namespace tabrix
