// The user guide in a window of Tabrix's own, for desktops that have no
// handler for it. The window belongs to `owner` and deletes itself when closed.
#pragma once

#include <QString>
#include <QWidget>

namespace tabrix {

void ShowHelpWindow(QWidget* owner, const QString& file);

}  // namespace tabrix
