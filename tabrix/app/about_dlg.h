// The about box (resource 100): icon, version line, notice line and 确定.
#pragma once

#include <QDialog>
#include <QIcon>

namespace tabrix {

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

// The application icon in its 16, 32 and 48 pixel images.
QIcon ApplicationIcon();

}  // namespace tabrix
