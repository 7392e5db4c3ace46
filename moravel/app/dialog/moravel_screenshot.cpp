// moravel-screenshot MAIN.png ABOUT.png [BATCH.png]: renders Moravel's main
// dialog and about box, as they look when first opened, and the batch window
// part-way through a batch, to PNG files for the README.
// Runs without a display (QT_QPA_PLATFORM=offscreen). A plain title bar
// with the icon and caption is drawn above each dialog, since an offscreen
// window has no window-manager frame of its own.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <cstdio>

#include "moravel/app/dialog/about_dlg.h"
#include "moravel/app/dialog/batch_table_model.h"
#include "moravel/app/dialog/batch_window.h"
#include "moravel/app/workflows/dialog_interface.h"
#include "moravel/app/workflows/messages.h"
#include "moravel/app/dialog/moravel_dlg.h"
#include "moravel/app/dialog/moravel_icon.h"

namespace {

QPixmap WithTitleBar(QWidget& dialog) {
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

// The batch window over 40 devices as a batch of version reads leaves it:
// most done, one unreachable, a few still running. The results are told to the
// grid's model as the workers would, so no device is needed.
bool SaveBatchWindow(const QString& path) {
  moravel::BatchWindow window;
  window.findChild<QLineEdit*>(QStringLiteral("listEdit"))
      ->setText(QStringLiteral("192.168.1.10-49"));
  if (!window.LoadList()) return false;
  moravel::BatchTableModel& model = window.Model();
  for (size_t i = 0; i < 40; ++i) {
    model.DeviceStarted(i, 1);
    if (i >= 12 && i <= 14) {
      model.DeviceProgress(i, moravel::msg::ProgressText({moravel::TransferProgress::Direction::kSending,
                                                          i == 12 ? 62 : 18, 100}));
      continue;
    }
    moravel::batch::DeviceResult result;
    result.attempts = 1;
    if (i == 7) {
      result.outcome = moravel::batch::Outcome::kFailed;
      result.message = std::u16string(moravel::msg::kLinkRestartHostNoConnection);
    } else {
      result.outcome = moravel::batch::Outcome::kOk;
      result.message = u"V1.2.18 Bate6";
    }
    model.DeviceFinished(i, result);
  }
  model.Flush();
  window.resize(860, 520);
  return WithTitleBar(window).save(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: moravel-screenshot MAIN.png ABOUT.png [BATCH.png]\n");
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf16(moravel::kAppTitle));
  moravel::CMoravelDlg dialog;
  if (!WithTitleBar(dialog).save(QString::fromLocal8Bit(argv[1]))) return 1;
  moravel::CAboutDlg about(&dialog);
  about.setWindowIcon(moravel::MoravelIcon());
  if (!WithTitleBar(about).save(QString::fromLocal8Bit(argv[2]))) return 1;
  if (argc == 4 && !SaveBatchWindow(QString::fromLocal8Bit(argv[3]))) return 1;
  return 0;
}
