// CAboutDlg: Moravel's about box (template 100): the icon, "Moravel v1.7"
// and 确定, which closes it. Shown modally over the main dialog.
#pragma once

#include <QDialog>

namespace moravel {

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace moravel
