#include "tabrix/app/qt_prompter.h"

#include <QMessageBox>

#include "tabrix/app/long_work.h"
#include "tabrix/app/qt_text.h"

namespace tabrix {
namespace {

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation: return QMessageBox::Information;
    case MessageIcon::kWarning: return QMessageBox::Warning;
    case MessageIcon::kStop: return QMessageBox::Critical;
    case MessageIcon::kNone: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void QtMessagePrompter::ShowMessage(const std::u16string& text, const std::u16string& title,
                                    MessageIcon icon, bool hasOwner) {
  LongWork::AskUser([&] {
    QMessageBox box(BoxIcon(icon), ToQString(title), ToQString(text), QMessageBox::Ok,
                    hasOwner ? m_owner.data() : nullptr);
    box.exec();
  });
}

}  // namespace tabrix
