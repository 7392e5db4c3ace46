// Tabrix's messages and questions as the one message box of both programs
// (common/qt/message_box.h). Safe to call from a long work's worker thread:
// the box is shown on the user-interface thread meanwhile.
#pragma once

#include <QPointer>
#include <QWidget>

#include "tabrix/table/message_prompter.h"

namespace tabrix {

class QtMessagePrompter : public MessagePrompter {
 public:
  // owner is the window that boxes with hasOwner belong to; not owned.
  explicit QtMessagePrompter(QWidget* owner) : m_owner(owner) {}

  void ShowMessage(const std::u16string& text, const std::u16string& title, MessageIcon icon,
                   bool hasOwner) override;

 private:
  QPointer<QWidget> m_owner;
};

}  // namespace tabrix
