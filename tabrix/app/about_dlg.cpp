/*
 * Builds the about dialog from its shared template, closes it through its OK button, and supplies
 * the application icon.
 */
#include "tabrix/app/about_dlg.h"

#include <QPushButton>

#include "tabrix/app/dialog_builder.h"

// Stays outside the namespace because Q_INIT_RESOURCE declares a global function and would not
// link from inside one.
static void InitTabrixResources() { Q_INIT_RESOURCE(tabrix); }

namespace tabrix {

QIcon ApplicationIcon() {
  InitTabrixResources();
  QIcon icon;
  for (int size : {16, 32, 48})
    icon.addFile(QStringLiteral(":/tabrix/icons/tabrix-%1.png").arg(size), QSize(size, size));
  return icon;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  BuildDialog(*this, kAboutDialogTemplate, ApplicationIcon());
  if (auto* ok = FindControl<QPushButton>(*this, kIdOk))
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace tabrix
