// Every message box of both programs: the icon a message asks for, plain
// text (a file name or a cell that looks like markup shows as typed), and a
// width that leaves the whole title visible beside the window's icon and
// close button, however short the message.
// User-interface thread only; each call blocks until the box is answered
// (work on another thread asks through BackgroundWork::AskUser).
#pragma once

#include <QMessageBox>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/dialog/message_icon.h"

class QWidget;

namespace common {

QMessageBox::Icon ToQtIcon(MessageIcon icon);

// The width a box needs for `title` in its title bar.
int TitleBarWidth(const QString& title);

// The box every function below shows; for callers that need one more setting.
// `owner` parents the box and may be null (a box of its own).
std::unique_ptr<QMessageBox> MakeMessageBox(MessageIcon icon, const QString& title,
                                            const QString& text,
                                            QMessageBox::StandardButtons buttons, QWidget* owner);

// A message with one OK button.
void ShowMessageBox(QWidget* owner, MessageIcon icon, std::u16string_view text,
                    std::u16string_view title);

// Yes and No; Esc and the close box answer No.
enum class DefaultAnswer { kYes, kNo };
bool AskYesNo(QWidget* owner, MessageIcon icon, std::u16string_view text, std::u16string_view title,
              DefaultAnswer defaultAnswer);

// A question with buttons of its own, in the order given: the index of the
// button pressed, or `escapeIndex` when the box is closed without a choice.
int AskWithButtons(QWidget* owner, std::u16string_view text, std::u16string_view title,
                   const std::vector<std::u16string>& buttons, int defaultIndex, int escapeIndex);

}  // namespace common
