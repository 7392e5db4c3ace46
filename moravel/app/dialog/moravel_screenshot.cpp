// moravel-screenshot MAIN.png ABOUT.png: renders Moravel's main dialog and
// about box, as they look when first opened, to PNG files for the README.
// Runs without a display (QT_QPA_PLATFORM=offscreen). A plain title bar
// with the icon and caption is drawn above each dialog, since an offscreen
// window has no window-manager frame of its own.
#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QPixmap>
#include <cstdio>

#include "moravel/app/dialog/about_dlg.h"
#include "moravel/app/workflows/dialog_interface.h"
#include "moravel/app/dialog/moravel_dlg.h"
#include "moravel/app/dialog/moravel_icon.h"

namespace {

QPixmap WithTitleBar(QDialog& dialog) {
  dialog.show();
  QApplication::processEvents();
  const QPixmap client = dialog.grab();
  const int barHeight = 26;
  const int border = 1;
  QPixmap framed(client.width() + 2 * border, client.height() + barHeight + border);
  framed.fill(QColor(0x5a, 0x6c, 0x7d));
  QPainter painter(&framed);
  painter.fillRect(border, border, client.width(), barHeight - border, QColor(0xe8, 0xec, 0xf0));
  dialog.windowIcon().paint(&painter, QRect(border + 5, border + 4, 16, 16));
  painter.setFont(dialog.font());
  painter.setPen(Qt::black);
  painter.drawText(QRect(border + 27, border, client.width() - 60, barHeight - border),
                   Qt::AlignVCenter | Qt::AlignLeft, dialog.windowTitle());
  painter.drawText(QRect(border + client.width() - 26, border, 22, barHeight - border),
                   Qt::AlignCenter, QStringLiteral("✕"));
  painter.drawPixmap(border, barHeight, client);
  painter.end();
  dialog.hide();
  return framed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: moravel-screenshot MAIN.png ABOUT.png\n");
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf16(moravel::kAppTitle));
  moravel::CMoravelDlg dialog;
  if (!WithTitleBar(dialog).save(QString::fromLocal8Bit(argv[1]))) return 1;
  moravel::CAboutDlg about(&dialog);
  about.setWindowIcon(moravel::MoravelIcon());
  if (!WithTitleBar(about).save(QString::fromLocal8Bit(argv[2]))) return 1;
  return 0;
}
