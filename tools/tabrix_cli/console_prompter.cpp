/*
 * Stands in for a message box with one write to a console stream; it returns without asking the
 * user for anything.
 */
#include "tools/tabrix_cli/console_prompter.h"

#include <string>

#include "tabrix/table/text_codec.h"

namespace tabrix::cli {

void ConsolePrompter::ShowMessage(const std::u16string& text, const std::u16string&,
                                  MessageIcon icon, bool) {
  std::FILE* stream = icon == MessageIcon::kStop || icon == MessageIcon::kWarning ? m_err : m_out;
  const std::string line = ToUtf8(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stream);
  // Flushing each message keeps it in order with output written through the other stream.
  std::fflush(stream);
}

}  // namespace tabrix::cli
