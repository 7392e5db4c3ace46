/*
 * Builds the about box from its dialog template and lets the OK button, if the template yields
 * one, accept the dialog.
 */
#include "moravel/app/dialog/about_dlg.h"

#include <QPushButton>

#include "moravel/app/dialog/moravel_icon.h"
#include "moravel/app/dialog/qt_template_builder.h"

namespace moravel {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  // With CustomizeWindowHint, Qt adds no default title bar parts, only those listed.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  BuildDialog(*this, AboutDialogTemplate(), MoravelIcon());
  if (auto* ok = FindControl<QPushButton>(*this, kIdOk)) {
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  }
}

}  // namespace moravel
