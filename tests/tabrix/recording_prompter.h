// A message prompter for tests: records every message the commands show.
#pragma once

#include <string>
#include <vector>

#include "tabrix/table/message_prompter.h"

namespace tabrix::testing {

struct RecordedMessage {
  std::u16string text;
  std::u16string title;
  MessageIcon icon;
  bool hasOwner;
};

class RecordingPrompter : public MessagePrompter {
 public:
  void ShowMessage(const std::u16string& text, const std::u16string& title, MessageIcon icon,
                   bool hasOwner) override {
    messages.push_back({text, title, icon, hasOwner});
  }
  std::vector<RecordedMessage> messages;
};

}  // namespace tabrix::testing
