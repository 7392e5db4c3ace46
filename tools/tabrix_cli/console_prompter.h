// The message prompter of the command-line tools: error and warning boxes go
// to standard error, every other message to standard output, as UTF-8 text
// followed by a line break. Titles are not printed: the text stands alone.
#pragma once

#include <cstdio>

#include "tabrix/table/message_prompter.h"

namespace tabrix::cli {

class ConsolePrompter : public MessagePrompter {
 public:
  ConsolePrompter(std::FILE* out = stdout, std::FILE* err = stderr) : m_out(out), m_err(err) {}
  void ShowMessage(const std::u16string& text, const std::u16string& title, MessageIcon icon,
                   bool hasOwner) override;

 private:
  std::FILE* m_out;
  std::FILE* m_err;
};

}  // namespace tabrix::cli
