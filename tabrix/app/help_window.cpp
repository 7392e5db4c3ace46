#include "tabrix/app/help_window.h"

#include <QDialog>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace tabrix {

void ShowHelpWindow(QWidget* owner, const QString& file) {
  auto* window = new QDialog(owner);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(QStringLiteral("Tabrix 帮助"));
  window->setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(window);
  auto* browser = new QTextBrowser(window);
  browser->setOpenExternalLinks(true);
  // A .CHM is not HTML; the browser then shows what it can, which is still
  // better than nothing happening.
  browser->setSource(QUrl::fromLocalFile(file));
  layout->addWidget(browser);
  window->resize(760, 600);
  window->show();
}

}  // namespace tabrix
