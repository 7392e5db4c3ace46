#include "tools/moravel_cli/console_dialog.h"

#include <iostream>

#include "common/platform/console.h"
#include "moravel/app/workflows/messages.h"
#include "moravel/link/utf8_text.h"
#include "moravel/presenter/visible_text.h"

namespace moravel::cli {

namespace {

// One message, one line: the dialog's texts may end in or hold line breaks,
// which a script reading our output line by line must not see split. What
// else a message holds from a file or a path (a tab, an escape sequence) is
// made visible.
std::string OneLine(const std::u16string& text) {
  std::u16string line = text;
  while (!line.empty() && (line.back() == u'\n' || line.back() == u'\r')) line.pop_back();
  std::u16string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == u'\r' && i + 1 < line.size() && line[i + 1] == u'\n') continue;
    out.push_back(line[i] == u'\n' || line[i] == u'\r' ? u' ' : line[i]);
  }
  return ToUtf8(VisibleText(out));
}

}  // namespace

ConsoleDialog::ConsoleDialog(ConsoleInputs inputs, std::FILE* messages)
    : m_inputs(std::move(inputs)),
      m_messages(messages),
      m_progressOnTerminal(common::IsTerminal(common::ConsoleStream::kError)) {}

ConsoleDialog::~ConsoleDialog() { EndProgressLine(); }

void ConsoleDialog::EndProgressLine() {
  if (!m_progressShown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  m_progressShown = false;
}

void ConsoleDialog::SetVersionText(const std::u16string& text) {
  EndProgressLine();
  // The device's own text, to the letter: a line break in it shows as \n.
  std::fprintf(m_messages, "%s\n", ToUtf8(VisibleText(text)).c_str());
  std::fflush(m_messages);
  m_versionShown = true;
}

void ConsoleDialog::ShowMessage(const std::u16string& text, const std::u16string&, MessageIcon) {
  EndProgressLine();
  std::fprintf(m_messages, "%s\n", OneLine(text).c_str());
  std::fflush(m_messages);
  if (msg::IsSuccessMessage(text)) ++m_successes;
  else ++m_failures;
}

bool ConsoleDialog::AskYesNo(const std::u16string& text, const std::u16string& title) {
  if (m_inputs.answerYes) return true;
  EndProgressLine();
  std::fprintf(stderr, "%s: %s [y/N] ", ToUtf8(title).c_str(), ToUtf8(text).c_str());
  std::fflush(stderr);
  std::string answer;
  // No answer at all (end of input) is No, like closing the box.
  if (!std::getline(std::cin, answer)) {
    std::fputc('\n', stderr);
    return false;
  }
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes";
}

std::u16string ConsoleDialog::PickFolder(const std::u16string&) {
  // The command line chooses its folder with --workdir before any workflow runs.
  return {};
}

void ConsoleDialog::SetProgressText(const std::u16string& text) {
  if (!m_progressOnTerminal) return;
  if (text.empty()) {
    EndProgressLine();
    return;
  }
  // A transfer reports after every 1 KiB packet; redraw only when the text changes.
  if (m_progressShown && text == m_lastProgress) return;
  m_lastProgress = text;
  std::fprintf(stderr, "\r\033[K%s", ToUtf8(text).c_str());
  std::fflush(stderr);
  m_progressShown = true;
}

}  // namespace moravel::cli
